/*
 * Loads one game library at a time, each load starting with an unload, and pairs the game's exit
 * call with an earlier init call through initCalled_.
 */
#include "GameDll.h"

const wchar_t* const GameDll::kLibraryName = L"game.dll";

GameDll::GameDll() = default;

GameDll::~GameDll() { UnloadGameDll(); }

int32_t GameDll::LoadGameDll(const GameInitParams* params) {
  UnloadGameDll();
  module_ = LoadLibraryW(kLibraryName);
  if (!module_) return 1;
  ResolveGameEntryPoints(module_, &points_);
  if (!points_.init) {
    UnloadGameDll();
    return 1;
  }
  // Set before init runs, so even an init that fails gets its exit call at the next unload.
  initCalled_ = true;
  return points_.init(params, &initPending_, &gameContext_);
}

void GameDll::UnloadGameDll() {
  if (points_.exit && initCalled_) points_.exit(gameContext_);
  points_ = GameEntryPoints();
  if (module_) FreeLibrary(module_);
  module_ = nullptr;
  running_ = 0;
  gameContext_ = nullptr;
  initCalled_ = false;
}
