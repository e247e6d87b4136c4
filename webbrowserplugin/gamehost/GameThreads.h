// The browser threads that run games: how many game libraries the host has
// loaded on each, and the games let go of there that wait until they can be
// finished. A game is only ever exited and freed on the thread that loaded
// it: its exit may touch what belongs to that thread (its windows, its
// device objects, its own thread data).
//
// Each thread with a game has a message-only window of a system class with
// the library's procedure in place of the class's. While games of the
// thread wait, its timer looks at them from whichever loop of the thread
// dispatches it: soon after a game begins to wait, then every 100 ms (a modal
// loop of the game dispatches the timer at every idle moment, and a short
// period would keep the thread busy for as long as that loop runs). From
// inside the game's code the game goes on waiting; once the thread is back
// in a loop outside it, the game goes.
//
// Each waiting game holds a reference on the plug-in library: the game holds
// the addresses of the library's callbacks, and the window's procedure is the
// library's, so nothing may unmap the library under them. A game whose
// thread ends while it waits can no longer be exited on its own thread: it
// stays loaded, with its reference on the library, until the process ends,
// and the log says so.
#pragma once

#include <windows.h>

#include "HostToken.h"

class GameThreads {
 public:
  // A game library was loaded on the calling thread, which is then known as
  // the thread that runs it.
  static GameThread Loaded();
  // Whether the calling thread is thread (and not a later one with its id).
  static bool IsCurrent(const GameThread& thread);
  // Frees a game library that thread, the calling thread, loaded.
  static void Free(HMODULE module, const GameThread& thread);
  // Exits and frees game now, on its thread; token is the host that let go
  // of it.
  static void Finish(HostToken* token, const LetGoGame& game);
  // game waits until its thread can finish it; it holds a reference on
  // token until then. A game whose thread has ended is kept for good.
  static void Wait(HostToken* token, const LetGoGame& game);
  // Finishes the games of the calling thread that wait and can be finished
  // now; the others go on waiting. True when no game waits in the process
  // any more.
  static bool FinishReady();
  // The games let go of and not freed: those that wait, and those kept for
  // good because their thread ended first.
  static int KeptGameCount();
  // thread is ending (the calling thread, from DllMain, under the loader
  // lock): its waiting games are kept for good, and nothing of it stays to
  // be found by a later thread with the same id.
  static void ThreadEnded(DWORD thread);
};
