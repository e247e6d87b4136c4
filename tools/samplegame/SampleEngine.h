// What the sample game and its sample engine (engine.dll) share: the game
// hands the engine an object of its own, which the engine calls after each
// round of its loop, as engines call the game they run.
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
