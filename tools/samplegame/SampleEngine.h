// What the sample game and its sample engine (engine.dll) share: the game
// hands the engine an object of its own, which the engine calls after each
// round of its loop, as engines call the game they run; and one round of a
// loop of their own.
#pragma once

#include <windows.h>

class SampleEngineClient {
 public:
  virtual void Tick() = 0;
  // The folder of the log the engine appends its lines to, ending in '\\'.
  virtual const char* LogFolder() = 0;

 protected:
  ~SampleEngineClient() = default;
};

// The engine's exports, by name.
typedef BOOL (*SampleEngineStart)(SampleEngineClient* client, long milliseconds);
typedef void (*SampleEngineStop)();

// One round of a modal loop: every message the thread has is dispatched
// (the host's timers and the page's too), then it waits up to 5 ms for
// more. Inline, so that each module runs its own copy: the engine's loop
// has no frame of the game's below it.
inline void DispatchWaitingMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
}
