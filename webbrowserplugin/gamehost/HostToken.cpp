#include "HostToken.h"

#include "GameCode.h"
#include "GameThreads.h"
#include "HostRegistry.h"
#include "PluginLog.h"

HostToken::Hold::Hold(HostToken* token) : token_(token), session_(token->session_) {
  token_->AddRef();
}

HostToken::Hold::~Hold() { token_->Release(); }

bool HostToken::Hold::Alive() const {
  return token_->loader_ != nullptr && token_->session_ == session_;
}

HostToken::GameCall::GameCall(HostToken* token) : token_(token) {
  token_->AddRef();
  ++token_->gameCalls_;
}

HostToken::GameCall::~GameCall() {
  GameCode::WipeStackBelow();
  token_->LeaveGame();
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

bool HostToken::CanFinishNow(HMODULE module, const GameThread& thread) const {
  return GameThreads::IsCurrent(thread) && !InGameCall() && !GameCode::MayBeOnStack(module);
}

void HostToken::LetGo(const LetGoGame& game) {
  if (game.module == nullptr) return;
  // The log stays open for the lines written when the game is finished.
  PluginLog::AddUser();
  if (InGameCall()) {
    letGo_.push_back(game);
  } else {
    GameThreads::Wait(this, game);
  }
}

void HostToken::LeaveGame() {
  if (--gameCalls_ > 0 || letGo_.empty()) return;
  std::vector<LetGoGame> games;
  games.swap(letGo_);
  // The outermost call has returned; the game's code may still run further
  // up (the host's call came from inside a loop of the game's own, or the
  // game raised the callback from its own code).
  for (const LetGoGame& game : games) {
    if (CanFinishNow(game.module, game.thread)) {
      GameThreads::Finish(this, game);
    } else {
      GameThreads::Wait(this, game);
    }
  }
}
