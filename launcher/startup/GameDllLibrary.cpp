#include "GameDllLibrary.h"

#include "GameInitBlock.h"

int32_t GameDllLibrary::Load(const GameStartInfo& info) {
  GameInitBlock block(info, instance_, window_);
  return game_->LoadGameDll(block.Params());
}

int32_t GameDllLibrary::DoInitStep(int32_t* aborted, int32_t* succeeded, float* progress) {
  GameDoInitStepFunction* step = game_->GetEntryPoints().doInitStep;
  if (step == nullptr) return 1;
  return step(game_->GetGameContext(), aborted, succeeded, progress);
}

void GameDllLibrary::Run() {
  if (game_->IsRunning() && game_->GetEntryPoints().run != nullptr)
    game_->GetEntryPoints().run(game_->GetGameContext());
}

void GameDllLibrary::Activate() {
  if (game_->IsRunning() && game_->GetEntryPoints().activate != nullptr)
    game_->GetEntryPoints().activate(game_->GetGameContext(), 0);
}

LRESULT GameDllLibrary::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  GameWindowProcFunction* proc = game_->GetEntryPoints().windowProc;
  if (proc != nullptr) return proc(game_->GetGameContext(), window, message, wParam, lParam);
  // Answering 0 to everything would hang the run loop: a WM_PAINT that is
  // never validated comes back at once, over and over, and a WM_CLOSE that
  // reaches no default procedure never destroys the window, so the player
  // could not end the launcher. The default procedure paints, closes and
  // destroys; the window's end is the quit message the loop waits for.
  if (message == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcW(window, message, wParam, lParam);
}
