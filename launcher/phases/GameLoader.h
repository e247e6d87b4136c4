// The launcher window's phases: it brings the launcher and the game's
// resources up to date through the file system, waits for the login page to
// report the player logged in, loads the game and steps its initialisation,
// and then hands the window to the game. Everything but the log sink runs
// on the user-interface thread, one Tick at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "FileSystem.h"
#include "IGameLibrary.h"
#include "ILoaderLog.h"
#include "ILoaderReports.h"
#include "ILoaderSystem.h"
#include "ILoaderView.h"
#include "ILoginBrowser.h"
#include "LoaderSettings.h"
#include "LoaderState.h"

// The loader's collaborators; none is owned.
struct LoaderPorts {
  const LoaderSettings* settings = nullptr;
  ILoaderView* view = nullptr;
  ILoginBrowser* browser = nullptr;
  ILoaderReports* reports = nullptr;
  IGameLibrary* game = nullptr;
  ILoaderSystem* system = nullptr;
  ILoaderLog* log = nullptr;
};

class GameLoader {
 public:
  // The file system's log sink: it writes into the launcher log, from any of
  // the file system's threads.
  class LogSystem : public FileSystem::ILogSystem {
   public:
    explicit LogSystem(GameLoader* owner) : owner_(owner) {}
    void Log(int level, const char* text) override;

   private:
    GameLoader* owner_;
  };

  GameLoader();
  virtual ~GameLoader();
  GameLoader(const GameLoader&) = delete;
  GameLoader& operator=(const GameLoader&) = delete;

  void Attach(const LoaderPorts& ports);

  bool Init(const wchar_t* commandLine, bool relogin, bool firstRun);
  bool ShowLoader();
  void Tick();
  void DestroyUI();
  bool FinishLoading();
  bool ShowPleaseLogin();
  void PollLogin();
  bool GetRunParam(const wchar_t* name, std::wstring* value) const;
  bool SendDispatchReport(int32_t type);
  bool StartGame();
  void PollLoading();
  void ReleaseFileSystem();

  bool StartUpdate();
  void PollUpdate();
  void NewProgressSegment();
  bool RestartUpdater();

  int state() const { return state_; }
  bool loading() const { return loading_; }
  bool gameReady() const { return gameReady_; }
  bool loggedIn() const { return loggedIn_; }
  bool browserShown() const { return browserShown_; }
  bool updateOk() const { return updateOk_; }
  bool selfUpdate() const { return selfUpdate_; }
  bool firstRun() const { return firstRun_; }
  float progress() const { return progress_; }
  float subProgress() const { return subProgress_; }
  const std::wstring& runParams() const { return runParams_; }
  const std::vector<std::string>& pendingFiles() const { return pendingFiles_; }
  const std::vector<std::string>& pendingGroups() const { return pendingGroups_; }
  FileSystem::IFileSystem* fileSystem() const { return fileSystem_; }
  FileSystem::ILogSystem* logSystem() { return &logSystem_; }

 private:
  void EnterFailed();
  void AfterUpdate();
  void SwitchToMainSkin();
  void SetMessage(const char* id);
  void ShowUpdateProgressText();
  void SetProgress(float progress);
  void SetSubProgress(float progress);
  void ShowLoadingError(int32_t code);
  void SetCloseEnabled(bool enabled);
  void ShowUpdateStateMessage(int updateState);
  void QueueUpdates();
  void DecideOutcome();
  float ComputeProgress();
  void ProgressStep();
  bool RunFolder(std::string* folder);
  void Log(int level, const std::string& text);

  LogSystem logSystem_;
  LoaderPorts ports_;
  std::vector<std::string> pendingFiles_;
  std::vector<std::string> pendingGroups_;
  // The message last set by its ID; empty after a formatted one.
  std::string messageId_;
  std::string moduleFolder_;
  // What the launcher was started with, and the run parameters: that
  // command line, or after a login the page's text.
  std::wstring commandLine_;
  std::wstring runParams_;
  uint32_t updateThreadCount_ = 5;
  float progress_ = 0;
  float subProgress_ = 0;
  float segmentStart_ = 0;
  float segmentEnd_ = 0;
  FileSystem::IFileSystem* fileSystem_ = nullptr;
  int state_ = kLoaderStart;
  bool loading_ = false;
  bool browserShown_ = false;
  bool updateOk_ = false;
  bool loggedIn_ = false;
  bool gameReady_ = false;
  bool selfUpdate_ = false;
  bool updatesQueued_ = false;
  bool updateFailureReported_ = false;
  bool relogin_ = false;
  bool mainSkin_ = false;
  bool firstRun_ = false;
};
