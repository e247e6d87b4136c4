// A stand-in for an engine library that a game loads beside itself
// ("engine.dll", see the sample game's engine_pump_ms): the game's loop runs
// inside the engine, from the procedure of a window of the engine's own, and
// the engine calls the game back after each round. While the loop waits for
// messages, no frame of the game lies on the stack, only the engine's.
//
// Log lines, appended to "samplegame.log" beside the library:
//   Engine pump / Engine pumped    the loop starts / ends
#include <windows.h>

#include <cstdio>
#include <string>

#include "SampleEngine.h"

namespace {

HMODULE selfModule = nullptr;
const wchar_t kEngineWindowClass[] = L"SampleEngineWindow";
const UINT kEngineRun = WM_APP + 1;

HWND engineWindow = nullptr;
SampleEngineClient* client = nullptr;
long pumpMilliseconds = 0;
// Asked of the game once: the engine may not be a module the system knows
// (the game may have mapped it itself), so it has no file name of its own.
std::string logFolder;

void LogLine(const char* line) {
  const std::string file = logFolder + "samplegame.log";
  FILE* out = std::fopen(file.c_str(), "ab");
  if (out == nullptr) return;
  std::fputs(line, out);
  std::fputc('\n', out);
  std::fclose(out);
}

// The engine's loop: each round dispatches what the thread has (the host's
// and the page's timers too), then ticks the game.
void RunLoop(SampleEngineClient* game, long milliseconds) {
  LogLine("Engine pump");
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < static_cast<DWORD>(milliseconds)) {
    DispatchWaitingMessages();
    game->Tick();
  }
  LogLine("Engine pumped");
}

LRESULT CALLBACK EngineWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != kEngineRun) return DefWindowProcW(window, message, wParam, lParam);
  // Taken now: the game may stop the engine (and change these) from inside
  // the loop.
  SampleEngineClient* game = client;
  if (game != nullptr) RunLoop(game, pumpMilliseconds);
  return 0;
}

}  // namespace

extern "C" {

// Opens the engine's window, which runs the loop for milliseconds once the
// thread dispatches the message posted to it.
__declspec(dllexport) BOOL SampleEngine_Start(SampleEngineClient* game, long milliseconds) {
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = &EngineWindowProc;
  windowClass.hInstance = selfModule;
  windowClass.lpszClassName = kEngineWindowClass;
  RegisterClassW(&windowClass);
  if (engineWindow == nullptr) {
    engineWindow = CreateWindowExW(0, kEngineWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                   nullptr, selfModule, nullptr);
  }
  if (engineWindow == nullptr) return FALSE;
  client = game;
  logFolder = game->LogFolder();
  pumpMilliseconds = milliseconds;
  return PostMessageW(engineWindow, kEngineRun, 0, 0);
}

// The game is done with the engine: its window goes.
__declspec(dllexport) void SampleEngine_Stop() {
  client = nullptr;
  if (engineWindow != nullptr) DestroyWindow(engineWindow);
  engineWindow = nullptr;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    selfModule = instance;
  } else if (reason == DLL_PROCESS_DETACH && engineWindow == nullptr) {
    UnregisterClassW(kEngineWindowClass, selfModule);
  }
  return TRUE;
}

}  // extern "C"
