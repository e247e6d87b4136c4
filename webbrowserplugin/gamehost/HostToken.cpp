#include "HostToken.h"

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
  // the game is left on the stack; when the game made it (a callback it
  // raised on its own), the game's code that raised it still is.
  FinishAdoptedGames(fromHost);
}

void HostToken::FinishAdoptedGames(bool canFree) {
  std::vector<AdoptedGame> games;
  games.swap(adopted_);
  for (const AdoptedGame& game : games) {
    if (game.exit != nullptr) {
      ++gameCalls_;
      game.exit(game.context);
      --gameCalls_;
    }
    if (canFree) {
      PluginLog::Write(0, "Unload game dll.", game.lowFolder);
      FreeLibrary(game.module);
    } else {
      // The game may still call back with this token's value: once the
      // token is gone, that value finds nothing.
      PluginLog::Write(1, "Game dll left loaded: it is still running.", game.lowFolder);
    }
    PluginLog::ReleaseUser();
  }
}
