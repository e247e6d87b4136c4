/*
 * Builds the game's start block from one GameStartInfo. Every text is turned into UTF-16 and held
 * by a member, and the block's pointers lead into those members.
 */
#include "GameInitBlock.h"

#include "CodePageConversion.h"

std::wstring BoundedWide(const std::wstring& text) {
  // At most 1023 units are kept, so a 1024-unit buffer still has room for the terminator. Shorter
  // text comes back whole.
  return text.substr(0, GameInitBlock::kTextUnits - 1);
}

std::wstring AnsiToBoundedWide(const std::string& text) {
  std::wstring wide;
  ToWideString(text, CP_ACP, &wide);
  return BoundedWide(wide);
}

GameInitBlock::GameInitBlock(const GameStartInfo& info, HINSTANCE moduleHandle, HWND window)
    : productName_(BoundedWide(info.productName)),
      runParams_(info.runParams),
      dataFolder_(AnsiToBoundedWide(info.dataFolder)) {
  wchar_t modulePath[kTextUnits] = {};
  GetModuleFileNameW(moduleHandle, modulePath, DWORD(kTextUnits));
  // A longer module path is cut by GetModuleFileNameW. Writing the last unit makes the copy stop
  // at 1023 units in any case.
  modulePath[kTextUnits - 1] = 0;
  hostModulePath_ = modulePath;

  for (const LoaderUpdateServer& server : info.updateServers) {
    hosts_.push_back(AnsiToBoundedWide(server.host));
    // host and next stay null here. Pointers into hosts_ taken now could be left dangling when a
    // later push_back reallocates.
    servers_.push_back(UpdateServerNodeW{nullptr, server.port, nullptr});
  }
  // Link the nodes only now: the vectors no longer move.
  for (size_t i = 0; i < servers_.size(); ++i) {
    servers_[i].host = hosts_[i].c_str();
    // The last node's next is null, which ends the list. With two servers, node 0 points to node
    // 1, and node 1 to nothing.
    servers_[i].next = i + 1 < servers_.size() ? &servers_[i + 1] : nullptr;
  }

  params_.moduleHandle = moduleHandle;
  params_.window = window;
  params_.host = info.host;
  params_.productName = productName_.c_str();
  params_.maxUpdateThreadCount = info.updateThreadCount;
  params_.maxPackageSize = info.maxPackageSize;
  params_.maxDeltaPackageSize = info.maxDeltaPackageSize;
  // With no servers the block gets a null list rather than data() of an empty vector.
  params_.updateServers = servers_.empty() ? nullptr : servers_.data();
  params_.runParams = runParams_.c_str();
  params_.dataFolder = dataFolder_.c_str();
  params_.hostModulePath = hostModulePath_.c_str();
  params_.dataFolderKind = info.runPlace;
  params_.hostFlag1 = 0;
  params_.hostFlag2 = 0;
  params_.updateEnabled = info.updateEnabled ? 1 : 0;
  params_.publishVersion = info.publishVersion ? 1 : 0;
}
