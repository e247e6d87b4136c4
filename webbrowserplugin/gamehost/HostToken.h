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
// Everything here runs on the browser thread that owns the plug-in window.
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

  // One call into the game's code. fromHost is false for the game's
  // callbacks, whose caller is the game itself.
  class GameCall {
   public:
    GameCall(HostToken* token, bool fromHost);
    ~GameCall();

   private:
    GameCall(const GameCall&) = delete;
    GameCall& operator=(const GameCall&) = delete;

    HostToken* token_;
    bool fromHost_;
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

  // The host ends its session (Exit) or is being destroyed.
  void EndSession() { ++session_; }
  void LoaderGone();

  // Takes over a game whose code is on the stack: once that code has
  // returned, exit (unless null: its exit is already running) is called with
  // context and the library is freed. Only callable while InGameCall().
  void AdoptGame(GameExitFunction* exit, void* context, HMODULE module, bool lowFolder);

  // Games taken over inside a callback the game raised on its own wait for
  // the message loop of their thread: their code that raised it is still on
  // the stack when the callback returns. While any waits, the library must
  // stay loaded (the game holds the addresses of its callbacks).
  static int WaitingGameCount();
  // Finishes at once the waiting games of the calling thread that no game
  // code is running for (the library is about to be unloaded). True when
  // none waits any more in the process.
  static bool FinishWaitingGames();

 private:
  struct AdoptedGame {
    GameExitFunction* exit;
    void* context;
    HMODULE module;
    bool lowFolder;
  };

  HostToken(const HostToken&) = delete;
  HostToken& operator=(const HostToken&) = delete;
  ~HostToken();

  void LeaveGame(bool fromHost);
  void FinishAdoptedGames();
  void FinishFromMessageLoop();
  static void CALLBACK OnFinishTimer(HWND, UINT, UINT_PTR timer, DWORD);

  GameLoader* loader_;
  void* hostValue_;
  uint32_t session_;
  int references_;
  int gameCalls_;
  std::vector<AdoptedGame> adopted_;
};
