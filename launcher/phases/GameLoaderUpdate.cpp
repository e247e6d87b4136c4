// The update phase of the loader: the file system is created, asked to
// bring the launcher itself or the game's resources up to date, and polled
// once per pass for its progress until no task is left.
#include <windows.h>

#include <algorithm>
#include <cstdlib>

#include "GameLoader.h"

namespace {

// This is the only update group. Every file and resource group is queued under it, and StartUpdate
// declares it to the file system.
const char kDefaultGroup[] = "default";

}  // namespace

// Picks the folder the launcher runs from by the configured run place: the local data folder, the
// low-integrity data folder, or the module folder for any other value. Only the first two can
// fail, when the system cannot give that folder.
bool GameLoader::RunFolder(std::string* folder) {
  switch (ports_.settings->runPlace) {
    case kRunPlaceLocalAppData:
      return ports_.system->GetLocalDataFolder(folder);
    case kRunPlaceInternetCache:
      return ports_.system->GetLowIntegrityDataFolder(folder);
    default:
      *folder = moduleFolder_;
      return true;
  }
}

// Builds the file system's parameters from the settings and creates the file system. On success
// the main bar restarts at 0 with a fresh segment, and the loader enters the updating state that
// PollUpdate then drives. A false result leaves state_ as it was.
bool GameLoader::StartUpdate() {
  ReleaseFileSystem();
  SendDispatchReport(84);
  const LoaderSettings& settings = *ports_.settings;

  std::string dataFolder;
  if (!RunFolder(&dataFolder)) {
    Log(2, "Cannot get the data folder for the update.");
    return false;
  }
  std::string extraPath;
  // For the two data-folder run places the extra package lives in the product's install folder, so
  // a separator is added when one is missing: "C:\Games\X" gives "C:\Games\X\data.pak", and an
  // empty folder gives just "data.pak".
  if (settings.runPlace == kRunPlaceLocalAppData || settings.runPlace == kRunPlaceInternetCache) {
    extraPath = ports_.system->GetInstallFolder(settings.productName);
    if (!extraPath.empty() && extraPath.back() != '\\' && extraPath.back() != '/')
      extraPath += '\\';
  }
  extraPath += "data.pak";
  PackagePathNode extra{extraPath.c_str(), nullptr};

  // Servers with an empty host are left out of the list.
  std::vector<UpdateServerNode> servers;
  for (const LoaderUpdateServer& server : settings.updateServers) {
    if (server.host.empty()) continue;
    servers.push_back(UpdateServerNode{server.host.c_str(), server.port, nullptr});
  }
  // The next links are set only after the vector is complete, because a push_back may reallocate
  // and move the nodes. The last node keeps a null next.
  for (size_t i = 0; i + 1 < servers.size(); ++i) servers[i].next = &servers[i + 1];
  UpdateGroupNode group{kDefaultGroup, 1, nullptr};

  FileSystemParams params{};
  params.size = 60;
  params.version = 1;
  params.extraPackages = &extra;
  params.productName = settings.productName.c_str();
  params.dataFolder = dataFolder.c_str();
  params.packageBaseName = "data";
  params.packageExtension = "pak";
  // With no usable server, the file system gets a null list.
  params.updateServers = servers.empty() ? nullptr : &servers[0];
  params.updateGroups = &group;
  params.updateThreadCount = updateThreadCount_;
  params.maxPackageSize = settings.maxPackageSize;
  params.maxDeltaPackageSize = settings.maxDeltaPackageSize;
  params.downloadBufferStep = 0;
  params.logSystem = &logSystem_;
  params.updateMode = 1;
  params.reserveFirstDownloader = 0;
  params.idleUpdateEnabled = 0;
  params.skipHeadRequest = 1;
  // The parameters point into this function's locals (the strings, the server vector and the
  // group), which last only until it returns.
  fileSystem_ = ports_.system->CreateFileSystem(params);
  if (fileSystem_ == nullptr) {
    Log(2, "The file system could not be created.");
    return false;
  }
  // The main bar is reset before the segment is cut, because NewProgressSegment starts its segment
  // at progress_.
  SetProgress(0);
  NewProgressSegment();
  SetSubProgress(0);
  state_ = kLoaderUpdating;
  SetCloseEnabled(!settings.closeDisableWhenLoading);
  Log(0, "Update phase started.");
  return true;
}

void GameLoader::ShowUpdateStateMessage(int updateState) {
  static const char* const kMessages[] = {"update_error",       "update_game_info",
                                          "update_version_file", "update_resource_group_file",
                                          "update_file_list",   "begin_update_resource",
                                          "update_error"};
  // States 0 to 6 index the table, and both ends show the error text; any other state leaves the
  // message as it is.
  if (updateState >= 0 && updateState <= 6) SetMessage(kMessages[updateState]);
}

// Called once per pass while updating. Until the file system is ready, it only mirrors the update
// state in the message and the bar, and enters the failed state on disabled or error. Once it is
// ready, the updates are queued once, and each pass that finds no task left decides the outcome
// again.
void GameLoader::PollUpdate() {
  if (fileSystem_ == nullptr) return;
  if (!fileSystem_->IsReadyForUpdate()) {
    int updateState = fileSystem_->GetUpdateState();
    ShowUpdateStateMessage(updateState);
    if (updateState == FileSystem::kStateDisabled || updateState == FileSystem::kStateError) {
      EnterFailed();
      return;
    }
    // States outside the table move no bar.
    if (updateState < 0 || updateState > 6) return;
    ProgressStep();
    return;
  }
  // updatesQueued_ limits queuing to one round per file system.
  if (!updatesQueued_) QueueUpdates();
  if (fileSystem_->GetUpdateTaskCount() == 0) DecideOutcome();
  ProgressStep();
}

// The launcher comes first. While its own file is not ready, only that file is queued and
// selfUpdate_ is set, so the game's files and groups are left for a later launcher. Otherwise each
// configured file and group that is not yet ready is queued and recorded in the pending lists,
// which DecideOutcome and ComputeProgress check instead of the whole configuration.
void GameLoader::QueueUpdates() {
  const LoaderSettings& settings = *ports_.settings;
  const char* updater = settings.updaterFileName.c_str();
  if (!fileSystem_->IsFileReady(updater)) {
    fileSystem_->UpdateFile(updater, kDefaultGroup);
    selfUpdate_ = true;
    Log(0, "The launcher itself is out of date.");
  } else {
    for (const LoaderUpdateFile& file : settings.updateFiles) {
      if (fileSystem_->IsFileReady(file.path.c_str())) continue;
      // A file marked as a system library is not fetched when the system can load it by itself.
      if (file.systemDll && ports_.system->CanLoadSystemLibrary(file.path)) continue;
      fileSystem_->UpdateFile(file.path.c_str(), kDefaultGroup);
      pendingFiles_.push_back(file.path);
    }
    for (const std::string& name : settings.resourceGroups) {
      if (fileSystem_->IsResourceGroupReady(name.c_str())) continue;
      fileSystem_->UpdateResourceGroup(name.c_str(), kDefaultGroup);
      pendingGroups_.push_back(name);
    }
    selfUpdate_ = false;
    // The main skin comes up only once the launcher is known to be current.
    SwitchToMainSkin();
  }
  updatesQueued_ = true;
}

// A self-update succeeds when the launcher's file is ready, and a game update only when every
// pending file and group is. With nothing pending, the game update counts as a success.
void GameLoader::DecideOutcome() {
  const LoaderSettings& settings = *ports_.settings;
  if (selfUpdate_) {
    updateOk_ = fileSystem_->IsFileReady(settings.updaterFileName.c_str());
  } else {
    updateOk_ = true;
    for (const std::string& name : pendingFiles_)
      if (updateOk_ && !fileSystem_->IsFileReady(name.c_str())) updateOk_ = false;
    for (const std::string& name : pendingGroups_)
      if (updateOk_ && !fileSystem_->IsResourceGroupReady(name.c_str())) updateOk_ = false;
  }
  if (updateOk_) {
    // Self-updates and game updates are reported under different names, and only a game update
    // also sends a dispatch report.
    if (selfUpdate_) {
      ports_.reports->ReportStat("SelfUpdateSuccess", 6);
    } else {
      ports_.reports->ReportStat("UpdateSuccess", 7);
      SendDispatchReport(85);
    }
    Log(0, "Update finished.");
    SetMessage("update_finished");
    return;
  }
  // Later passes look again (another process may finish the files), but
  // the failure is told once.
  if (!updateFailureReported_) {
    updateFailureReported_ = true;
    if (selfUpdate_) {
      ports_.reports->ReportStat("SelfUpdateFailed", 12);
    } else {
      ports_.reports->ReportStat("UpdateFailed", 13);
      SendDispatchReport(86);
    }
    Log(2, "Update failed.");
  }
  SetMessage("update_error");
}

// Returns the update's completion in [0, 1]. For a self-update this is the launcher file's
// downloaded share, or 0 or 1 by its readiness when the file system gives no figures. With nothing
// pending, it stays 0.
float GameLoader::ComputeProgress() {
  // The file system writes the item's name here; only the counts are used.
  char name[64];
  int total = 0, done = 0;
  float speed = 0;
  if (selfUpdate_) {
    const char* updater = ports_.settings->updaterFileName.c_str();
    if (fileSystem_->GetFileUpdateInfo(updater, name, sizeof(name), &total, &done, &speed))
      return total > 0 ? static_cast<float>(static_cast<double>(done) / total) : 0.0f;
    return fileSystem_->IsFileReady(updater) ? 1.0f : 0.0f;
  }
  const size_t m = pendingFiles_.size() + pendingGroups_.size();
  float p = 0;
  if (m == 0) return p;
  // Every name counts on every pass: a ready one adds 1 / m, one being
  // fetched its downloaded part of that.
  for (size_t i = 0; i < m; ++i) {
    // Indices past the files run on into the groups, so one loop covers both lists.
    const bool group = i >= pendingFiles_.size();
    const char* item = group ? pendingGroups_[i - pendingFiles_.size()].c_str()
                             : pendingFiles_[i].c_str();
    if (group ? fileSystem_->IsResourceGroupReady(item) : fileSystem_->IsFileReady(item)) {
      p = static_cast<float>(p + 1.0 / static_cast<double>(m));
      continue;
    }
    bool known = group ? fileSystem_->GetResourceGroupUpdateInfo(item, name, sizeof(name), &total,
                                                                 &done, &speed)
                       : fileSystem_->GetFileUpdateInfo(item, name, sizeof(name), &total, &done,
                                                        &speed);
    // For example, m = 4 with two items ready and one at 50 of 100 gives 0.5 + 50 / (4 × 100) =
    // 0.625.
    if (known && total > 0)
      p = static_cast<float>(p + done / (static_cast<double>(m) * total));
  }
  return p;
}

// The main bar never goes back: a figure below progress_ is ignored, and an unchanged one repaints
// nothing. The sub-bar shows how far the main bar is through its current segment, so a segment
// from 0.5 to 0.58 with p = 0.54 shows 0.5. Reaching the segment's end fills the sub-bar and cuts
// a new segment from there.
void GameLoader::ProgressStep() {
  if (fileSystem_ == nullptr) return;
  float p = std::max(ComputeProgress(), progress_);
  if (p == progress_) return;
  SetProgress(p);
  float length = segmentEnd_ - segmentStart_;
  // A zero-length segment, as happens once progress is already at 1, counts as full.
  float s = length > 0 ? (p - segmentStart_) / length : 1.0f;
  if (s >= 1) {
    s = 1;
    NewProgressSegment();
  }
  SetSubProgress(s);
  ShowUpdateProgressText();
}

// Cuts the next stretch of the main bar for the sub-bar to fill. It runs from the current progress
// by a random share of at most 0.16, and at least 100/32767 of 0.16, clamped at 1. Where RAND_MAX
// is 32767, r = 16384 from progress 0.5 gives an end near 0.58.
void GameLoader::NewProgressSegment() {
  int r = rand();
  if (r < 100) r = 100;
  segmentStart_ = progress_;
  double end = progress_ + r * static_cast<double>(0.16f) / 32767;
  segmentEnd_ = static_cast<float>(std::min(end, 1.0));
}

// Starts the launcher found in the run folder, or this same program when the run folder has none,
// and then closes the window. Returns false, with nothing started, when the run folder cannot be
// obtained.
bool GameLoader::RestartUpdater() {
  std::string target;
  if (!RunFolder(&target)) {
    Log(2, "Cannot get the run folder for the restart.");
    return false;
  }
  target += ports_.settings->updaterFileName;
  if (!ports_.system->FileExists(target)) target = ports_.system->GetModulePath();
  // The new launcher gets this one's own command line, never the page's
  // text that may have replaced the run parameters: the new launcher scans
  // its line for switches, and text from a page must not pass for one.
  std::wstring commandLine;
  // Each switch is put in front only when the line does not already carry it, so repeated restarts
  // do not pile switches up.
  if (firstRun_ && commandLine_.find(L"/FIRSTRUN") == std::wstring::npos)
    commandLine += L"/FIRSTRUN";
  if (selfUpdate_ && updateOk_ && commandLine_.find(L"/CHECKINSTALL") == std::wstring::npos)
    commandLine += L"/CHECKINSTALL";
  commandLine += commandLine_;
  Log(0, "Restarting the launcher: " + target);
  // The new launcher empties the same log file when it starts: this one
  // must be done with it first, or its last line lands in the new log.
  if (ports_.log != nullptr) ports_.log->Close();
  // The new launcher is started before the window closes, because closing the window ends this
  // loader's phase.
  ports_.system->StartProgram(target, commandLine);
  ports_.system->CloseMainWindow();
  return true;
}
