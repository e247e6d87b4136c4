/*
 * Implements the scripted file system's out-of-line parts. Create is the factory the game loader
 * calls through its test seam: it hands back the one installed object after copying the creation
 * parameters into plain fields. The info methods and Take copy scripted values into the caller's
 * buffers. Install must run before the loader's SetProduct, or the factory returns null.
 */
#include "ScriptedFileSystem.h"

#include <cstdio>
#include <cstring>

#include "GameLoader.h"

namespace GameHostTest {

namespace {

// The single object Create hands out. Install sets it and Uninstall clears it, so only one
// scripted file system is active at a time.
ScriptedFileSystem* installed = nullptr;

// Each call reuses the same object: it marks it unreleased and overwrites the recorded parameters.
// Strings and the server list are copied because the host's lists last only for the call. Only the
// first extra package and the first update group are kept; servers are walked to the end of the
// chain.
FileSystem::IFileSystem* Create(const FileSystemParams* params) {
  ScriptedFileSystem* files = installed;
  if (files == nullptr) return nullptr;
  files->released = false;
  files->params = *params;
  files->productName = params->productName;
  files->dataFolder = params->dataFolder;
  files->packagePath = params->extraPackages != nullptr ? params->extraPackages->path : "";
  files->updateGroupName = params->updateGroups != nullptr ? params->updateGroups->name : "";
  files->updateGroupFifo = params->updateGroups != nullptr ? params->updateGroups->fifo : -1;
  files->serverHosts.clear();
  files->serverPorts.clear();
  for (const UpdateServerNode* node = params->updateServers; node != nullptr; node = node->next) {
    files->serverHosts.push_back(node->host);
    files->serverPorts.push_back(node->port);
  }
  return files;
}

// snprintf truncates the name to nameSize - 1 characters and terminates it, so a long scripted
// name never overruns the caller's buffer.
bool Fill(const WorkerInfo& info, char* name, uint32_t nameSize, int* total, int* done,
          float* speed) {
  std::snprintf(name, nameSize, "%s", info.name.c_str());
  *total = info.total;
  *done = info.done;
  *speed = info.speed;
  return true;
}

}  // namespace

void ScriptedFileSystem::ReportEverything() {
  updateState = 5;
  ready = true;
  taskCount = 2;
  workers[0] = WorkerInfo{"x", 4, 1, 1.0f};
  lists[0] = "f1;f2";
  lists[1] = "e1;e2";
  lists[2] = "g1;g2";
  lists[3] = "h1;h2";
}

void ScriptedFileSystem::Install() {
  installed = this;
  GameLoader::SetFileSystemFactoryForTesting(&Create);
}

void ScriptedFileSystem::Uninstall() {
  installed = nullptr;
  GameLoader::SetFileSystemFactoryForTesting(nullptr);
}

// A worker with no scripted entry answers false and leaves every out-parameter untouched; the call
// is counted either way.
bool ScriptedFileSystem::GetUpdateInfo(int worker, char* name, uint32_t nameSize, int* total,
                                       int* done, float* speed) {
  ++getUpdateInfoCalls;
  auto found = workers.find(worker);
  if (found == workers.end()) return false;
  return Fill(found->second, name, nameSize, total, done, speed);
}

bool ScriptedFileSystem::GetFileUpdateInfo(const char* file, char* name, uint32_t nameSize,
                                           int* total, int* done, float* speed) {
  return Fill(WorkerInfo{file, 100, 25, 1.5f}, name, nameSize, total, done, speed);
}

bool ScriptedFileSystem::GetResourceGroupUpdateInfo(const char* group, char* name,
                                                    uint32_t nameSize, int* total, int* done,
                                                    float* speed) {
  return Fill(WorkerInfo{group, -3, 7, 0.25f}, name, nameSize, total, done, speed);
}

// An empty list answers false. Otherwise the list is copied, truncated to size, and then cleared,
// so the second take-off of the same list finds nothing.
bool ScriptedFileSystem::Take(int which, char* buffer, uint32_t size) {
  if (lists[which].empty()) return false;
  std::snprintf(buffer, size, "%s", lists[which].c_str());
  lists[which].clear();
  return true;
}

}  // namespace GameHostTest
