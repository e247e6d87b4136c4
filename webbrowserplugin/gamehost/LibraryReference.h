// References on the plug-in library that holds this code, for what may run
// its code after the browser or the container let go of the library: a
// thread timer, and the callbacks of a game the host let go of while the
// game's own code was still on the stack. A browser that calls NP_Shutdown
// and FreeLibrary, or a container that frees its libraries without asking
// (the apartment's uninitialisation), then cannot unmap the library under
// that code.
//
// The last reference may unmap the library, so it is never dropped by the
// library's own code on a stack that returns into the library: a thread of
// its own drops the references and ends in the same call
// (FreeLibraryAndExitThread), once the thread that handed them over has left
// the library's code.
#pragma once

#include <windows.h>

class LibraryReference {
 public:
  // What the dropping thread does first (on that thread), before it drops
  // the references.
  using Work = void (*)(void* argument);

  // Takes one more reference; false when it cannot.
  static bool Take();

  // Drops count references taken with Take once the calling thread is back
  // in a message loop outside the library: the caller must have no more of
  // the library's code to run than its own return, and must not pump
  // messages. When that cannot be arranged the references stay, and the
  // library with them.
  static void DropOnReturn(int count);

  // Runs work and then drops count references, on a thread of its own that
  // starts once the thread threadId has ended (the calling thread, which is
  // ending). For DllMain at a thread's end, where neither the work nor
  // FreeLibrary may run. False when no such thread could start: nothing was
  // run or dropped then.
  static bool DropAfterThread(DWORD threadId, int count, Work work, void* argument);

 private:
  struct Drop;

  static bool Start(Drop* drop);
  static DWORD WINAPI DropThread(void* parameter);
};
