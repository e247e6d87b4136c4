#include "HostToken.h"

#include <cstdint>
#include <map>
#include <utility>

#include "HostLock.h"
#include "HostRegistry.h"
#include "LibraryReference.h"
#include "PluginLog.h"

HostToken::Hold::Hold(HostToken* token) : token_(token), session_(token->session_) {
  token_->AddRef();
}

HostToken::Hold::~Hold() { token_->Release(); }

bool HostToken::Hold::Alive() const {
  return token_->loader_ != nullptr && token_->session_ == session_;
}

HostToken::GameCall::GameCall(HostToken* token) : token_(token), gameStack_(nullptr) {
  token_->AddRef();
  ++token_->gameCalls_;
}

HostToken::GameCall::GameCall(HostToken* token, const void* gameStack)
    : token_(token), gameStack_(gameStack) {
  token_->AddRef();
  ++token_->gameCalls_;
}

HostToken::GameCall::~GameCall() {
  token_->LeaveGame(gameStack_);
  token_->Release();
}

HostToken::HostToken(GameLoader* loader)
    : loader_(loader),
      hostValue_(HostRegistry::Add(this)),
      session_(0),
      references_(1),
      gameCalls_(0),
      ownGameStack_(nullptr) {}

HostToken::~HostToken() { HostRegistry::Remove(hostValue_); }

void HostToken::AddRef() { ++references_; }

void HostToken::Release() {
  if (--references_ == 0) delete this;
}

void HostToken::LoaderGone() {
  loader_ = nullptr;
  ++session_;
}

void HostToken::AdoptGame(GameExitFunction* exit, void* context, HMODULE module,
                          bool lowFolder) {
  if (module == nullptr) return;
  // The log stays open for the lines written when the game is finished.
  PluginLog::AddUser();
  adopted_.push_back(AdoptedGame{exit, context, module, lowFolder});
}

namespace {

bool IsAbove(const void* place, const void* other) {
  return reinterpret_cast<uintptr_t>(place) > reinterpret_cast<uintptr_t>(other);
}

}  // namespace

void HostToken::RunsFrom(const void* place) {
  if (ownGameStack_ != nullptr && IsAbove(place, ownGameStack_)) ownGameStack_ = nullptr;
}

void HostToken::LeaveGame(const void* gameStack) {
  if (--gameCalls_ > 0) return;
  // When the game made the outermost call (a callback raised from its own
  // window procedure or timer), the game's code that raised it is still on
  // the stack, above gameStack, after it returns.
  if (gameStack != nullptr && (ownGameStack_ == nullptr || IsAbove(gameStack, ownGameStack_))) {
    ownGameStack_ = gameStack;
  }
  if (adopted_.empty()) return;
  std::vector<AdoptedGame> games;
  games.swap(adopted_);
  // When the host made it, no code of the game is left on the stack above
  // it, unless the host's call came from inside code the game runs on its
  // own (a modal loop after such a callback) that has not returned yet.
  if (ownGameStack_ != nullptr && !IsAbove(__builtin_dwarf_cfa(), ownGameStack_)) {
    WaitForStackAbove(ownGameStack_, &games);
  } else {
    FinishGames(games);
  }
}

void HostToken::FinishGames(const std::vector<AdoptedGame>& games) {
  for (const AdoptedGame& game : games) {
    if (game.exit != nullptr) {
      ++gameCalls_;
      game.exit(game.context);
      --gameCalls_;
    }
    PluginLog::Write(0, "Unload game dll.", game.lowFolder);
    FreeLibrary(game.module);
    PluginLog::ReleaseUser();
  }
}

namespace {

// How soon a thread's waiting games are first looked at, and how often
// again while the game's own code still runs (a modal loop of the game
// dispatches the timer at every idle moment: a short period would keep the
// thread busy for as long as the loop runs).
constexpr UINT kFirstLookMs = USER_TIMER_MINIMUM;
constexpr UINT kNextLookMs = 100;
constexpr UINT_PTR kLookTimer = 1;

// Each thread with waiting games has a message-only window whose timer looks
// at them. Its messages are dispatched as the game's own window's are (a
// window procedure, not a timer procedure, which the system reaches through
// a deeper chain of calls): from the loop that dispatched the game's
// message, its procedure runs at the height the game's window procedure ran
// at, above the game's callback; from inside the game's own loop, below.
HWND OpenLookWindow();
void CloseLookWindow(HWND window);

// Games let go of inside a callback the game raised on its own, each wait
// with the place the game's stack ended at when it raised the callback, a
// reference on its token and the library references it holds; and the
// window each thread with waiting games has for them.
class WaitingGames {
 public:
  struct Wait {
    DWORD thread;
    const void* gameStack;
    HostToken* token;
    std::vector<HostToken::AdoptedGame> games;
    int libraryReferences;
  };

  // Gives the calling thread a window to look at its waits from, unless it
  // has one.
  void Add(Wait wait) {
    {
      HostLock::Guard guard(lock_);
      const bool hasWindow = windows_.find(wait.thread) != windows_.end();
      waits_.push_back(std::move(wait));
      if (hasWindow) return;
    }
    // Without a window the games wait for NP_Shutdown or the thread's end.
    HWND window = OpenLookWindow();
    if (window == nullptr) return;
    HostLock::Guard guard(lock_);
    windows_[GetCurrentThreadId()] = Window{window, false};
  }

  // Takes off the calling thread's waits whose game stack lies below caller
  // and whose token makes no call into a game now (a token whose game runs
  // again, this loop being nested in a call into it, waits for the next
  // look). The thread's window is closed when none of its waits is left,
  // and made to look again less often otherwise.
  std::vector<Wait> TakeReady(const void* caller) {
    std::vector<Wait> taken;
    const DWORD thread = GetCurrentThreadId();
    Window window = {nullptr, false};
    bool left = false;
    {
      HostLock::Guard guard(lock_);
      for (auto it = waits_.begin(); it != waits_.end();) {
        if (it->thread != thread) {
          ++it;
        } else if (IsAbove(caller, it->gameStack) && !it->token->InGameCall()) {
          taken.push_back(std::move(*it));
          it = waits_.erase(it);
        } else {
          left = true;
          ++it;
        }
      }
      auto found = windows_.find(thread);
      if (found != windows_.end()) {
        window = found->second;
        if (!left) {
          windows_.erase(found);
        } else {
          found->second.slow = true;
        }
      }
    }
    if (window.handle != nullptr) {
      if (!left) {
        CloseLookWindow(window.handle);
      } else if (!window.slow) {
        SetTimer(window.handle, kLookTimer, kNextLookMs, nullptr);
      }
    }
    return taken;
  }

  // Takes off every wait of thread and forgets its window (which goes with
  // the thread).
  std::vector<Wait> TakeThread(DWORD thread) {
    std::vector<Wait> taken;
    HostLock::Guard guard(lock_);
    for (auto it = waits_.begin(); it != waits_.end();) {
      if (it->thread == thread) {
        taken.push_back(std::move(*it));
        it = waits_.erase(it);
      } else {
        ++it;
      }
    }
    windows_.erase(thread);
    return taken;
  }

  int GameCount() {
    HostLock::Guard guard(lock_);
    int count = 0;
    for (const Wait& wait : waits_) count += static_cast<int>(wait.games.size());
    return count;
  }

 private:
  struct Window {
    HWND handle;
    bool slow;
  };

  HostLock lock_;
  std::vector<Wait> waits_;
  std::map<DWORD, Window> windows_;
};

WaitingGames waitingGames;
WNDPROC staticProcedure = nullptr;

LRESULT CALLBACK LookWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER && wParam == kLookTimer) {
    HostToken::FinishWaitingGames(__builtin_dwarf_cfa());
    return 0;
  }
  return CallWindowProcW(staticProcedure, window, message, wParam, lParam);
}

// A window of a system class with the procedure above in place of the
// class's: no class of the library's is left registered when it goes.
HWND OpenLookWindow() {
  HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                                nullptr);
  if (window == nullptr) return nullptr;
  staticProcedure = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC));
  SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&LookWindowProc));
  if (SetTimer(window, kLookTimer, kFirstLookMs, nullptr) == 0) {
    DestroyWindow(window);
    return nullptr;
  }
  return window;
}

void CloseLookWindow(HWND window) {
  KillTimer(window, kLookTimer);
  DestroyWindow(window);
}

}  // namespace

void HostToken::WaitForStackAbove(const void* gameStack, std::vector<AdoptedGame>* games) {
  WaitingGames::Wait wait{GetCurrentThreadId(), gameStack, this, std::vector<AdoptedGame>(), 0};
  wait.games.swap(*games);
  for (size_t i = 0; i < wait.games.size(); ++i) {
    if (LibraryReference::Take()) ++wait.libraryReferences;
  }
  AddRef();
  waitingGames.Add(std::move(wait));
}

bool HostToken::FinishWaitingGames(const void* caller) {
  int libraryReferences = 0;
  for (WaitingGames::Wait& wait : waitingGames.TakeReady(caller)) {
    wait.token->RunsFrom(caller);
    wait.token->FinishGames(wait.games);
    wait.token->Release();
    libraryReferences += wait.libraryReferences;
  }
  // The caller still runs the library's code, and may hold the last of
  // these references: they go once the thread is back in its message loop.
  LibraryReference::DropOnReturn(libraryReferences);
  return waitingGames.GameCount() == 0;
}

void HostToken::ThreadEnded(DWORD threadId) {
  std::vector<WaitingGames::Wait> waits = waitingGames.TakeThread(threadId);
  if (waits.empty()) return;
  int libraryReferences = 0;
  for (const WaitingGames::Wait& wait : waits) libraryReferences += wait.libraryReferences;
  // Neither the game's exit nor FreeLibrary may run in DllMain.
  auto* handed = new std::vector<WaitingGames::Wait>(std::move(waits));
  if (!LibraryReference::DropAfterThread(threadId, libraryReferences,
                                         &HostToken::FinishGamesOfEndedThread, handed)) {
    // Nothing can finish them: the games and the library stay loaded.
    delete handed;
  }
}

void HostToken::FinishGamesOfEndedThread(void* waits) {
  auto* handed = static_cast<std::vector<WaitingGames::Wait>*>(waits);
  for (WaitingGames::Wait& wait : *handed) {
    wait.token->FinishGames(wait.games);
    wait.token->Release();
  }
  delete handed;
}

int HostToken::WaitingGameCount() { return waitingGames.GameCount(); }
