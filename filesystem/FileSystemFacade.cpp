/*
 * Builds the host's file system object and routes each call to its package store or its update
 * manager. Create checks the parameter block, then Init starts logging, the package store and the
 * update manager in that order. A failure at any step deletes the half-built object, whose
 * destructor runs Exit. The update-mode flag set in Init decides whether files open from local
 * packages or through the update manager, and whether readiness questions ask the update manager
 * at all.
 */
#include "FileSystemFacade.h"

#include <cstdio>
#include <new>

#include "store/OpenByMode.h"
#include "ResourceName.h"
#include "store/WriteFile.h"

namespace FileSystem {

int RunningThreadCount() { return Thread::RunningCount(); }

IFileSystem* Create(const FileSystemParams* params) {
  // Size and version are checked before any other field is read, so a block of another layout gets
  // null.
  if (params == nullptr || params->size != kParamsSize || params->version != kParamsVersion)
    return nullptr;
  // An allocation failure gives null instead of throwing.
  FileSystem* fileSystem = new (std::nothrow) FileSystem();
  if (fileSystem == nullptr) return nullptr;
  // Deleting after a failed Init runs the destructor, so Exit also runs over parts that never
  // started.
  if (!fileSystem->Init(params)) {
    delete fileSystem;
    return nullptr;
  }
  return fileSystem;
}

FileSystem::~FileSystem() { Exit(); }

bool FileSystem::Init(const FileSystemParams* params) {
  // Any nonzero flag byte turns update mode on; only Init sets it, so it holds for the object's
  // life.
  updateMode_ = params->updateMode != 0;
  log_.SetSink(params->logSystem);
  log_.Log(kLogInfo, "Init Log System...");
  log_.Log(kLogInfo, "Init Log System success.");
  log_.Log(kLogInfo, "Init Package Manager...");
  // The package store gets the update manager only in update mode, and gets it before the update
  // manager's own Init below.
  if (!packages_.Init(log_, updateMode_ ? &updates_ : nullptr, updateMode_, params->dataFolder, params->packageBaseName,
                      params->packageExtension, params->extraPackages, params->maxPackageSize,
                      params->maxDeltaPackageSize)) {
    log_.Log(kLogInfo, "Init Package Manager failed.");
    return false;
  }
  log_.Log(kLogInfo, "Init Package Manager success.");
  log_.Log(kLogInfo, "Init Update Manager...");
  // The update manager is started in both modes and is given the package store that has just
  // started.
  if (!updates_.Init(log_, packages_, updateMode_, params->productName, params->updateServers,
                     params->updateThreadCount, params->updateGroups, params->downloadBufferStep,
                     params->reserveFirstDownloader != 0, params->idleUpdateEnabled != 0,
                     params->skipHeadRequest != 0)) {
    log_.Log(kLogInfo, "Init Update failed.");
    return false;
  }
  log_.Log(kLogInfo, "Init Update success.");
  // Only outside update mode, and only after both managers have started, does the package store
  // restore unpackaged files.
  if (!updateMode_) packages_.RestoreUnpackagedFiles();
  log_.Log(kLogInfo, "Init File System success.");
  return true;
}

// Updates stop first, then the package index and packages close; the sink is detached last so
// every earlier step can still log.
void FileSystem::Exit() {
  log_.Log(kLogInfo, "Exit Update Manager.");
  updates_.Exit();
  log_.Log(kLogInfo, "Exit Package manager.");
  packages_.ClearIndex();
  packages_.ClosePackages();
  log_.Log(kLogInfo, "Exit Log System.");
  log_.SetSink(nullptr);
}

void FileSystem::Release() { delete this; }

// Any null argument fails with nothing written.
bool FileSystem::GetFileHash(const char* name, uint32_t* hash1, uint32_t* hash2) {
  if (name == nullptr || hash1 == nullptr || hash2 == nullptr) return false;
  const ResourceKey key = HashResourceName(name);
  *hash1 = key.hash1;
  *hash2 = key.hash2;
  return true;
}

// The name is normalized in place in the caller's buffer; only a null name fails.
bool FileSystem::NormalizePath(char* name) {
  if (name == nullptr) return false;
  NormalizeResourceName(name);
  return true;
}

IReadFile* FileSystem::OpenLocal(const char* name, int mode, bool async) {
  // ResolveLink may replace the key before opening, while the name itself is passed on unchanged.
  ResourceKey key = HashResourceName(name);
  packages_.ResolveLink(&key);
  return OpenByMode(packages_, key, name, mode, async);
}

IReadFile* FileSystem::OpenFile(const char* name, int mode, bool download, bool async) {
  // Modes outside 0 to 4 give null; for example mode 5 or -1 is refused here.
  if (name == nullptr || mode < kOpenPackagedThenLoose || mode > kOpenLooseFileOnly)
    return nullptr;
  // Mode 4 bypasses packages and the update manager in both modes.
  if (mode == kOpenLooseFileOnly) return OpenLooseFile(name, async);
  // Outside update mode the download flag is ignored.
  if (!updateMode_) return OpenLocal(name, mode, async);
  return updates_.OpenFile(name, mode, download, async);
}

IWriteFile* FileSystem::OpenWriteFile(const char* path, bool append) {
  return WriteFile::Open(path, append);
}

bool FileSystem::IsFileReady(const char* name) {
  if (name == nullptr) return false;
  // Outside update mode every non-null name counts as ready; in update mode the update manager is
  // asked by the name's hash key.
  if (!updateMode_) return true;
  return updates_.IsKeyReady(HashResourceName(name));
}

bool FileSystem::UpdateFile(const char* name, const char* updateGroup) {
  // Outside update mode a non-null name returns true at once and no request is made.
  if (IsFileReady(name)) return true;
  return updates_.RequestFile(name, updateGroup);
}

bool FileSystem::HasResourceGroup(const char* group) {
  if (group == nullptr) return false;
  // Unlike the readiness checks, this asks the update manager in both modes.
  return updates_.HasResourceGroup(HashResourceName(group));
}

bool FileSystem::IsResourceGroupReady(const char* group) {
  if (group == nullptr) return false;
  if (!updateMode_) return true;
  return updates_.IsResourceGroupReady(HashResourceName(group));
}

bool FileSystem::UpdateResourceGroup(const char* group, const char* updateGroup) {
  // As in UpdateFile, a group that already counts as ready is never requested.
  if (IsResourceGroupReady(group)) return true;
  return updates_.RequestResourceGroup(group, updateGroup);
}

// This and IsAllReady ask the update manager even outside update mode.
bool FileSystem::IsAllResourceGroupsReady() { return updates_.IsAllResourceGroupsReady(); }

// The request is queued and true is returned whatever comes of it; UpdateAll, StopUpdate,
// EnableIdleUpdate and SetIdleUpdateInfo do the same.
bool FileSystem::UpdateAllResourceGroups() {
  updates_.RequestAllResourceGroups();
  return true;
}

bool FileSystem::IsAllReady() { return updates_.IsAllReady(); }

bool FileSystem::UpdateAll() {
  updates_.RequestUpdateAll();
  return true;
}

int FileSystem::GetUpdateTaskCount() { return updates_.GetUpdateTaskCount(); }

float FileSystem::GetUpdateSpeed() { return updates_.GetUpdateSpeed(); }

// The three progress queries pass the caller's output pointers and nameSize through unchanged;
// their failure rules are the update manager's.
bool FileSystem::GetUpdateInfo(int worker, char* name, uint32_t nameSize, int* total, int* done,
                               float* speed) {
  return updates_.GetUpdateInfo(worker, name, nameSize, total, done, speed);
}

bool FileSystem::GetFileUpdateInfo(const char* file, char* name, uint32_t nameSize, int* total,
                                   int* done, float* speed) {
  return updates_.GetFileUpdateInfo(file, name, nameSize, total, done, speed);
}

bool FileSystem::GetResourceGroupUpdateInfo(const char* group, char* name, uint32_t nameSize,
                                            int* total, int* done, float* speed) {
  return updates_.GetResourceGroupUpdateInfo(group, name, nameSize, total, done, speed);
}

bool FileSystem::StopUpdate() {
  updates_.StopUpdate();
  return true;
}

bool FileSystem::CancelAllUpdateRequests() { return updates_.CancelAllUpdateRequests(); }

bool FileSystem::CancelUpdateGroup(const char* updateGroup) {
  return updates_.CancelUpdateGroup(updateGroup);
}

bool FileSystem::IsReadyForUpdate() { return updates_.IsReadyForUpdate(); }

int FileSystem::GetUpdateState() { return updates_.GetState(); }

bool FileSystem::EnableIdleUpdate(bool enable) {
  updates_.EnableIdleUpdate(enable);
  return true;
}

bool FileSystem::IsIdleUpdateEnabled() { return updates_.IsIdleUpdateEnabled(); }

bool FileSystem::IsIdleUpdateFinishied() { return updates_.IsIdleUpdateFinished(); }

bool FileSystem::SetIdleUpdateInfo(int first, int second) {
  updates_.SetIdleUpdateInfo(first, second);
  return true;
}

// Each TakeOff call hands the caller's buffer and its size to the update manager and returns its
// answer.
bool FileSystem::TakeOffUpdatedFiles(char* buffer, uint32_t size) {
  return updates_.TakeOffUpdatedFiles(buffer, size);
}

bool FileSystem::TakeOffUpdateFailedFiles(char* buffer, uint32_t size) {
  return updates_.TakeOffUpdateFailedFiles(buffer, size);
}

bool FileSystem::TakeOffUpdatedResourceGroups(char* buffer, uint32_t size) {
  return updates_.TakeOffUpdatedResourceGroups(buffer, size);
}

bool FileSystem::TakeOffUpdateFailedResourceGroups(char* buffer, uint32_t size) {
  return updates_.TakeOffUpdateFailedResourceGroups(buffer, size);
}

}  // namespace FileSystem
