#include "HostToken.h"

#include <map>

#include "HostLock.h"
#include "HostRegistry.h"
#include "PluginLog.h"

HostToken::Hold::Hold(HostToken* token) : token_(token), session_(token->session_) {
  token_->AddRef();
}

HostToken::Hold::~Hold() { token_->Release(); }

bool HostToken::Hold::Alive() const {
  return token_->loader_ != nullptr && token_->session_ == session_;
}

HostToken::GameCall::GameCall(HostToken* token, bool fromHost)
    : token_(token), fromHost_(fromHost) {
  token_->AddRef();
  ++token_->gameCalls_;
}

HostToken::GameCall::~GameCall() {
  token_->LeaveGame(fromHost_);
  token_->Release();
}

HostToken::HostToken(GameLoader* loader)
    : loader_(loader),
      hostValue_(HostRegistry::Add(this)),
      session_(0),
      references_(1),
      gameCalls_(0) {}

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

void HostToken::LeaveGame(bool fromHost) {
  if (--gameCalls_ > 0 || adopted_.empty()) return;
  // The outermost game call has returned. When the host made it, no code of
  // the game is left on the stack. When the game made it (a callback raised
  // from its own window procedure or timer), the game's code that raised it
  // still is, and returns to the thread's message loop after this.
  if (fromHost) {
    FinishAdoptedGames();
  } else {
    FinishFromMessageLoop();
  }
}

void HostToken::FinishAdoptedGames() {
  std::vector<AdoptedGame> games;
  games.swap(adopted_);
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

// The tokens whose adopted games wait for their thread's message loop, each
// with a reference held, and the timer each such thread has for them.
class WaitingTokens {
 public:
  // False when token waits already.
  bool Add(HostToken* token, bool* needsTimer) {
    HostLock::Guard guard(lock_);
    for (const Entry& entry : tokens_) {
      if (entry.token == token) return false;
    }
    const DWORD thread = GetCurrentThreadId();
    tokens_.push_back(Entry{thread, token});
    *needsTimer = timers_.find(thread) == timers_.end();
    return true;
  }

  void SetTimerOfThisThread(UINT_PTR timer) {
    HostLock::Guard guard(lock_);
    timers_[GetCurrentThreadId()] = timer;
  }

  // Takes the calling thread's tokens off the list, and its timer, which it
  // kills.
  std::vector<HostToken*> TakeThisThreads() {
    std::vector<HostToken*> taken;
    UINT_PTR timer = 0;
    {
      HostLock::Guard guard(lock_);
      const DWORD thread = GetCurrentThreadId();
      for (auto it = tokens_.begin(); it != tokens_.end();) {
        if (it->thread == thread) {
          taken.push_back(it->token);
          it = tokens_.erase(it);
        } else {
          ++it;
        }
      }
      auto found = timers_.find(thread);
      if (found != timers_.end()) {
        timer = found->second;
        timers_.erase(found);
      }
    }
    if (timer != 0) KillTimer(nullptr, timer);
    return taken;
  }

  int Count() {
    HostLock::Guard guard(lock_);
    return static_cast<int>(tokens_.size());
  }

 private:
  struct Entry {
    DWORD thread;
    HostToken* token;
  };

  HostLock lock_;
  std::vector<Entry> tokens_;
  std::map<DWORD, UINT_PTR> timers_;
};

WaitingTokens waitingTokens;

}  // namespace

void HostToken::FinishFromMessageLoop() {
  bool needsTimer = false;
  if (!waitingTokens.Add(this, &needsTimer)) return;
  AddRef();
  if (!needsTimer) return;
  // A thread timer's message reaches its procedure from the message loop,
  // once everything the loop dispatched before it has returned. Without a
  // timer the games wait for the library's unload (FinishWaitingGames).
  const UINT_PTR timer = SetTimer(nullptr, 0, 0, &HostToken::OnFinishTimer);
  if (timer != 0) waitingTokens.SetTimerOfThisThread(timer);
}

void CALLBACK HostToken::OnFinishTimer(HWND, UINT, UINT_PTR, DWORD) { FinishWaitingGames(); }

bool HostToken::FinishWaitingGames() {
  for (HostToken* token : waitingTokens.TakeThisThreads()) {
    // A token whose game runs again (this loop is nested in a call into the
    // game) finishes when that call returns.
    if (!token->InGameCall()) token->FinishAdoptedGames();
    token->Release();
  }
  return waitingTokens.Count() == 0;
}

int HostToken::WaitingGameCount() { return waitingTokens.Count(); }
