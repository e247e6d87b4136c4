// The thread that loaded a game library, as the table of game threads
// (GameThreads) knows it: its id, and the number its entry there got. The
// system gives the id of an ended thread to a later one; the number is never
// given again, so a game is never taken for one of the later thread's.
#pragma once

#include <windows.h>

#include <cstdint>

struct GameThread {
  DWORD id;
  uint64_t serial;
};
