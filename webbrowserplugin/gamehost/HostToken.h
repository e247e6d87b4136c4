// What a GameLoader leaves behind for the code that may still run after it
// is gone. A page listener may destroy the plug-in instance (and the host it
// embeds), or end the host's session with Exit, from inside any event the
// host fires: from the timer tick, from a script method, from a game
// callback. The frames further up the stack then return into a host that no
// longer exists, and the game, still inside one of its entry points, may call
// back with the host value it was given.
//
// Why a token rather than the host holding a reference on itself: both front
// ends embed their GameLoader by value and delete it when the browser or the
// container says so, so the host cannot decide when its own memory goes.
// Instead every frame that fires a page event or calls the game holds the
// token (Hold), and after each such call asks whether the host is still the
// one it started with; when it is not, the frame returns at once and touches
// nothing of the host. The game gets the token's value in the registry of
// host values (HostRegistry), not a pointer, so a callback that arrives after
// the token is gone finds nothing and is ignored. A game that the host had to
// let go while the game's own code was still on the stack is kept here and
// stopped and unloaded once that code has returned.
//
// When the host made the outermost call into the game, its return is that
// moment. When the game raised the callback on its own (from its own window
// procedure or timer), the game's code that raised it is still on the stack
// after the callback returns, and may run a modal loop of its own there (a
// message box, a dialog) that dispatches every message of the thread. Such a
// game waits until the thread's stack has unwound above the callback's frame:
// the callback records where the game's stack ended when it called (every
// frame of the game that called it lies above), and the timer that finishes
// waiting games acts only when its window procedure runs from above that
// place (the stack grows down, so "above" is a higher address); otherwise
// it looks again later. From the loop that dispatched the game's own
// message, the procedure runs where the game's window procedure ran, above
// the callback; from a loop the game runs inside its code, below it. A game
// whose frames between its callback and its loop are larger than the
// system's chain of calls from a message loop to a window procedure could
// deceive this; no game we know of does.
//
// Everything here runs on the browser thread that owns the plug-in window,
// but the games of a thread that ended, which a thread of their own
// finishes.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "GameLibrary.h"

class GameLoader;

class HostToken {
 public:
  // A reference for the length of one frame.
  class Hold {
   public:
    explicit Hold(HostToken* token);
    ~Hold();
    // Whether the host still exists and is still in the session (Init to
    // Exit) it was in when the hold began.
    bool Alive() const;

   private:
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

    HostToken* token_;
    uint32_t session_;
  };

  // One call into the game's code: one the host made, or one of the game's
  // callbacks, whose caller is the game itself; gameStack is then where the
  // game's stack ended when it called (the callback's __builtin_dwarf_cfa()).
  class GameCall {
   public:
    explicit GameCall(HostToken* token);
    GameCall(HostToken* token, const void* gameStack);
    ~GameCall();

   private:
    GameCall(const GameCall&) = delete;
    GameCall& operator=(const GameCall&) = delete;

    HostToken* token_;
    const void* gameStack_;
  };

  // A game the host let go of, to be exited (unless exit is null: its exit is
  // already running) and freed.
  struct AdoptedGame {
    GameExitFunction* exit;
    void* context;
    HMODULE module;
    bool lowFolder;
  };

  // The host's own token, with the host's reference.
  explicit HostToken(GameLoader* loader);

  void AddRef();
  void Release();

  // The host, null once it is destroyed.
  GameLoader* Loader() const { return loader_; }
  // What the game is handed as the host and passes back with its callbacks
  // (HostRegistry::Find turns it back into this token while it lives).
  void* HostValue() const { return hostValue_; }
  // Whether the game's code is on the stack.
  bool InGameCall() const { return gameCalls_ > 0; }
  // Whether a game the host let go of is still waiting for its code to return.
  bool HasAdoptedGame() const { return !adopted_.empty(); }

  // The thread runs the host's code from stack place (a message it was
  // dispatched, as the timer's): game code the game ran on its own below
  // that place has returned.
  void RunsFrom(const void* place);

  // The host ends its session (Exit) or is being destroyed.
  void EndSession() { ++session_; }
  void LoaderGone();

  // Takes over a game whose code is on the stack: once that code has
  // returned, exit (unless null: its exit is already running) is called with
  // context and the library is freed. Only callable while InGameCall().
  void AdoptGame(GameExitFunction* exit, void* context, HMODULE module, bool lowFolder);

  // Games taken over inside a callback the game raised on its own wait until
  // their thread's stack has unwound above that callback's frame. Each
  // holds a reference on the plug-in library (the game holds the addresses
  // of its callbacks, and the timer that finishes it is the library's), so
  // that nothing can unmap the library while any waits.
  static int WaitingGameCount();
  // Finishes the waiting games of the calling thread whose code has
  // returned: those whose callback's frame lay below caller, the place on
  // the stack from which the thread entered the library for this (the
  // entry point's __builtin_dwarf_cfa()). The others go on waiting. True
  // when none waits any more in the process.
  static bool FinishWaitingGames(const void* caller);
  // The thread threadId is ending (the calling thread, from DllMain): none
  // of its games' code can run any more. Its waiting games are finished on
  // a thread of their own once it has ended, and nothing of it stays to be
  // found by a later thread with the same id.
  static void ThreadEnded(DWORD threadId);

 private:
  HostToken(const HostToken&) = delete;
  HostToken& operator=(const HostToken&) = delete;
  ~HostToken();

  void LeaveGame(const void* gameStack);
  void FinishGames(const std::vector<AdoptedGame>& games);
  void WaitForStackAbove(const void* gameStack, std::vector<AdoptedGame>* games);
  static void FinishGamesOfEndedThread(void* waits);

  GameLoader* loader_;
  void* hostValue_;
  uint32_t session_;
  int references_;
  int gameCalls_;
  // Where the game's stack ended when it last raised a callback on its own
  // (the highest such place while several may be live): its code that raised
  // it may still run above, a modal loop of its own in which the host calls
  // the game again, say. Null once the thread ran the host from above it.
  const void* ownGameStack_;
  std::vector<AdoptedGame> adopted_;
};
