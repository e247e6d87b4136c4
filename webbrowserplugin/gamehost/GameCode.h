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
// into the game's executable code counts as the game's code on the stack. A
// word that only looks like one (an old value left in a slot) makes the game
// wait longer; no frame of the game is missed.
//
// The game's code is its library's executable sections and those of every
// module the process loaded since just before the library was first loaded:
// what the game loads, with it or later, may run loops of its own and may go
// with it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

class GameCode {
 public:
  // The modules the process has loaded, as address ranges.
  struct Snapshot {
    bool known;
    std::vector<std::pair<uintptr_t, uintptr_t>> modules;
  };

  // Taken just before a game library is loaded.
  static Snapshot Loaded();
  // game, a module LoadLibrary handed out, was loaded after before was taken.
  static void Add(HMODULE game, const Snapshot& before);
  // A FreeLibrary of game returned: it is forgotten once it is unmapped.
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
