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
// the token is gone finds nothing and is ignored.
//
// A game the host lets go of (a stop, a new game, the end of the session or
// of the host) is exited and freed at once only when that is known to be
// safe: on the thread that runs it, outside every call between the host and
// the game, and with none of the game's code on the thread's stack
// (GameCode). Otherwise the token hands it over to wait (GameThreads) until
// its thread's loop can finish it; the unknown case waits too.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "GameLibrary.h"
#include "GameThread.h"

class GameLoader;

// A game the host let go of: exit (null when the game's exit already ran or
// runs further up the stack) is called with context, then the library is
// freed, on the thread that loaded it.
struct LetGoGame {
  GameExitFunction* exit;
  void* context;
  HMODULE module;
  bool lowFolder;
  GameThread thread;
};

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

  // One call between the host and the game: one the host makes into the
  // game, or one of the game's callbacks into the host.
  class GameCall {
   public:
    explicit GameCall(HostToken* token);
    ~GameCall();

   private:
    GameCall(const GameCall&) = delete;
    GameCall& operator=(const GameCall&) = delete;

    HostToken* token_;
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
  // Whether a call between the host and the game is under way.
  bool InGameCall() const { return gameCalls_ > 0; }

  // The host ends its session (Exit) or is being destroyed.
  void EndSession() { ++session_; }
  void LoaderGone();

  // Whether the game library module that thread loaded may be exited and
  // freed here and now: on that thread, outside every call between this
  // host and a game, and with none of the game's code on the stack.
  bool CanFinishNow(HMODULE module, const GameThread& thread) const;
  // Takes over a game that cannot be finished now: it is finished once it
  // can, from the outermost call between the host and the game when that
  // returns, or later from its thread's loop.
  void LetGo(const LetGoGame& game);

 private:
  HostToken(const HostToken&) = delete;
  HostToken& operator=(const HostToken&) = delete;
  ~HostToken();

  void LeaveGame();

  GameLoader* loader_;
  void* hostValue_;
  uint32_t session_;
  int references_;
  int gameCalls_;
  // Games let go of during a call between the host and the game.
  std::vector<LetGoGame> letGo_;
};
