// The GameInitParams block that the launcher hands to the game's
// initialisation, together with the UTF-16 texts and the update-server list
// it points to. The block is valid as long as this object lives; build it
// on the stack right before GameDll::LoadGameDll.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "GameLibrary.h"
#include "IGameLibrary.h"

class GameInitBlock {
 public:
  // Text buffers of the block hold at most this many units, the last one
  // always the terminator.
  static const size_t kTextUnits = 1024;

  // The start values of one game start; moduleHandle is the launcher's own
  // module (its path goes into the block) and window the main window.
  GameInitBlock(const GameStartInfo& info, HINSTANCE moduleHandle, HWND window);

  const GameInitParams* Params() const { return &params_; }

 private:
  GameInitBlock(const GameInitBlock&) = delete;
  GameInitBlock& operator=(const GameInitBlock&) = delete;

  GameInitParams params_ = {};
  std::wstring productName_;
  std::wstring runParams_;
  std::wstring dataFolder_;
  std::wstring hostModulePath_;
  std::vector<std::wstring> hosts_;
  std::vector<UpdateServerNodeW> servers_;
};

// text (ANSI) as UTF-16, cut to kTextUnits - 1 units.
std::wstring AnsiToBoundedWide(const std::string& text);
// The text cut to GameInitBlock::kTextUnits - 1 units.
std::wstring BoundedWide(const std::wstring& text);
