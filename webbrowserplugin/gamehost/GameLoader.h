// The game host both browser front ends embed: it chooses the product's data
// folder, creates and polls the product's file system, turns what it polls
// into page events, loads and drives "game.dll", and writes "kvtplayer.log".
// Everything but the log runs on the browser thread that owns the plug-in
// window.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "FileSystem.h"
#include "GameLibrary.h"
#include "HostFlavour.h"
#include "HostToken.h"
#include "ScriptValue.h"

class IGameHostOwner;

class GameLoader {
 public:
  explicit GameLoader(HostFlavour flavour);
  virtual ~GameLoader();

  // Ties the host to its owner and window. moduleHandle is the front end's
  // own library (handed to the game and used for its version).
  bool Init(IGameHostOwner* owner, HMODULE moduleHandle, HWND window);
  // Ends the session: stops the game, releases the file system, closes the
  // log. A listener may call it (or destroy the host) from inside any event
  // the host fires; see HostToken for how the frames further up notice.
  void Exit();

  // Both need an initialised host: without one they create nothing and
  // answer false. From inside a game call they are run once the game has
  // returned, and answer what can be foreseen now (a refused name, no data
  // folder, no game library there). The product name is UTF-8; its folder and
  // the registry value of its install folder take the spelling all three
  // programs share (ProductFolderName).
  bool SetProduct(const char* name, uint32_t maxUpdateThreadCount, uint32_t maxPackageSize,
                  uint32_t maxDeltaPackageSize);
  bool RunGame(const wchar_t* runParams);
  void Stop();

  // One tick of the plug-in window's timer. notInPlaceActive is the control's
  // state (ignored by the Netscape-API flavour, which always passes 0 on).
  void OnTimer(bool notInPlaceActive = false);
  // The game's answer to a window message, 0 when no game runs or it lacks
  // the entry point.
  LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // Has the game paint into dc (the control while it is not in-place active).
  void DrawToDc(HDC dc, int32_t left, int32_t top, int32_t width, int32_t height);

  // A log line in "kvtplayer.log"; false when it was not written. A host
  // writes only while it holds the log: from Init, or from an earlier
  // HoldLog, to the end of Exit. Every line of the host, its file system's
  // and its owner's, comes through here, so nothing a host does after its
  // session can start the file afresh and wipe the session's lines.
  bool Log(int level, const char* format, ...);
  // Takes the host's hold on the log ahead of Init, for an owner whose first
  // line of a session comes before the host's own (the control's, when it
  // is sited). Exit lets go of it, initialised or not.
  void HoldLog();

  // What the script methods read.
  FileSystem::IFileSystem* GetFileSystem() const { return fileSystem_; }
  bool IsGameRunning() const { return gameRunning_; }
  bool IsInitPending() const { return initPending_ != 0; }
  float GetInitProgress() const { return initProgress_; }
  int32_t GetLastUpdateState() const { return lastUpdateState_; }
  bool IsInitialized() const { return initialized_; }
  bool IsGameLoaded() const { return gameModule_ != nullptr; }
  HostFlavour GetFlavour() const { return flavour_; }
  // The token whose Hold tells a caller, after a call that may fire a page
  // event or reach the game, whether this host still exists.
  HostToken* Token() const { return token_; }
  HMODULE GetModuleHandle() const { return moduleHandle_; }
  HWND GetWindow() const { return window_; }
  IGameHostOwner* GetOwner() const { return owner_; }
  const std::string& GetProductName() const { return productName_; }
  const std::string& GetDataFolder() const { return dataFolder_; }
  uint32_t GetMaxUpdateThreadCount() const { return maxUpdateThreadCount_; }

  // Whether the game exports a window procedure and runs: messages the
  // routing forwards reach it only then.
  bool CanForwardToGame() const;

#ifdef VELMOR_GAMEHOST_TEST_SEAMS
  // Test flavour only (gamehost_loopback, which the test builds of both
  // plug-ins and the tests link): the function that creates a product's file
  // system (null restores FileSystem::Create). Lets tests drive the tick with
  // a scripted file system. The shipped flavour has no such entry.
  typedef FileSystem::IFileSystem* (*FileSystemFactory)(const FileSystemParams* params);
  static void SetFileSystemFactoryForTesting(FileSystemFactory factory);
#endif

  // The callbacks registered with the game.
  static void FireEventCallback(void* gameContext, const wchar_t* name, const wchar_t* param,
                                void* host);
  static void GameExitCallback(void* gameContext, const wchar_t* returnCode, void* host);

 private:
  class LogSystem : public FileSystem::ILogSystem {
   public:
    LogSystem() : loader_(nullptr) {}
    void Log(int level, const char* text) override;
    void SetLoader(GameLoader* loader);

   private:
    GameLoader* volatile loader_;
  };

  // What a page asked for from inside a game call, run when that call returns.
  struct DeferredCall {
    enum Kind { kStop, kSetProduct, kRunGame } kind;
    std::string name;
    uint32_t numbers[3];
    std::wstring runParams;
  };

  GameLoader(const GameLoader&) = delete;
  GameLoader& operator=(const GameLoader&) = delete;

  bool SetProductNow(const char* name, uint32_t threads, uint32_t maxPackage, uint32_t maxDelta);
  bool RunGameNow(const wchar_t* runParams);
  void StopNow();
  void LetGoOfGame();
  void ForgetGame();
  bool CreateFileSystem();
  void ReleaseFileSystem();
  bool LoadGameDll();
  void UnloadGameDll();
  bool DataFolderFor(const std::string& product, std::string* folder, int32_t* kind) const;
  bool ChooseDataFolder();
  bool UseLowFolder() const;
  bool CouldSetProduct(const char* name) const;
  bool CouldRunGame() const;
  void FillInitParams(GameInitParams* params, const wchar_t* runParams, wchar_t* product,
                      wchar_t* folder, UpdateServerNodeW* servers);
  void StepInit();
  void StartRunning();
  void Activate(bool notInPlaceActive);
  void PollFileSystem();
  bool FireTakenOffList(const HostToken::Hold& hold, int which);
  void Fire(int number, const ScriptValue* args, size_t count);
  void FireNone(int number);
  bool AcceptsCallback(void* gameContext) const;
  bool InGameCall() const { return token_->InGameCall(); }
  // Whether the game runs and may be called: not while its exit runs (a
  // loop of its own there dispatches the host's timer and messages).
  bool Playing() const { return gameRunning_ && !stopping_; }
  void RunDeferredCalls();
  void LetGoOfLog();

  HostFlavour flavour_;
  std::string productName_;
  std::string dataFolder_;
  IGameHostOwner* owner_;
  LogSystem logSystem_;
  FileSystem::IFileSystem* fileSystem_;
  void* gameContext_;
  HMODULE moduleHandle_;
  HWND window_;
  HMODULE gameModule_;
  // The thread that loaded the game, the only one that calls it.
  GameThread gameThread_;
  uint32_t maxUpdateThreadCount_;
  uint32_t maxPackageSize_;
  uint32_t maxDeltaPackageSize_;
  int32_t lastTaskCount_;
  float lastProgress_;
  float lastSpeed_;
  bool holdsLog_;
  GameEntryPoints game_;
  float initProgress_;
  int32_t initPending_;
  int32_t initSucceeded_;
  int32_t initAborted_;
  int32_t dataFolderKind_;
  int32_t lastUpdateState_;
  bool lowIntegrity_;
  bool gameRunning_;
  bool stopping_;
  bool stepping_;
  bool readyForUpdate_;
  bool initialized_;
  bool runningDeferred_;
  HostToken* token_;
  std::vector<DeferredCall> deferred_;
};

