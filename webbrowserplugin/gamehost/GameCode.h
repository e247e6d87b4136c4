// The code of the game libraries the host loads, and whether any of it may
// still run on the calling thread: a game the host lets go of is exited and
// freed only once none of its code can be on its thread's stack.
//
// A game's code reaches a browser thread's stack in many ways: the host's
// calls into its entry points and its callbacks back into the host, its own
// windows' procedures, timer procedures, hooks and dialogs. Any of them may
// run a message loop of its own (a loading window, a message box, a window
// being dragged) that dispatches everything else of the thread further down:
// the host's timer, the page's script, the browser's navigation. Whatever the
// way, while the game's code waits for a call it made, the place that call
// returns to, in the game's code, lies in a slot of the thread's stack. So the
// stack of the library's callers is read word by word: any word that points
// into the game's code just after a call instruction counts as the game's
// code on the stack. A word that only looks like one (an old return address
// left in a slot) makes the game wait longer; no frame of the game is missed.
//
// The game's code is the executable code of its library, of every module in
// its library's folder (an engine it brings), and of every module and every
// allocation of executable memory that is in the process now but was not
// just before the first game library was loaded: what a game loads or maps
// itself, with it or later, may run loops of its own and goes with it (or
// stays for its next run).
#pragma once

#include <windows.h>

#include "ProcessCode.h"

class GameCode {
 public:
  // A game library is about to be loaded: before the first, what the process
  // holds is taken as what no game brought.
  static void BeforeLoad();
  // game, a module LoadLibrary handed out, was loaded.
  static void Add(HMODULE game);
  // A FreeLibrary of game returned.
  static void Forget(HMODULE game);
  // Whether code of game may be on the calling thread's stack, in the frames
  // above the library's innermost caller (all of them where that caller
  // cannot be told). Also true where anything of it cannot be read.
  static bool MayBeOnStack(HMODULE game);
  // Clears the stack just below the caller, where a call into a game that
  // has returned left its frames: the frames built there next (the page's,
  // inside an event the host fires right after the call) would otherwise
  // hold old return addresses into the game in slots they never write, and
  // make a game let go of there wait for no reason.
  static void WipeStackBelow();
};
