#include "GameLoader.h"

#include <shlobj.h>

#include <cstdarg>
#include <cstdio>
#include <cwchar>

#include "Administrator.h"
#include "AnsiPath.h"
#include "GameCode.h"
#include "GameThreads.h"
#include "HostRegistry.h"
#include "HostText.h"
#include "IGameHostOwner.h"
#include "PluginLog.h"
#include "ProductFolderName.h"
#include "Registry.h"
#include "ScriptTable.h"
#include "TextConversion.h"
#include "UpdateServerTable.h"

namespace {

constexpr uint32_t kDefaultThreadCount = 5;
constexpr uint32_t kDefaultMaxPackageSize = 524288000;
constexpr uint32_t kDefaultMaxDeltaPackageSize = 104857600;
constexpr uint32_t kDownloadBufferStep = 5242880;
constexpr size_t kMaxLogMessage = 4092;

constexpr uint32_t kListBufferSize = 2048;
constexpr uint32_t kInfoNameBufferSize = 2048;

#ifdef VELMOR_GAMEHOST_TEST_SEAMS
GameLoader::FileSystemFactory fileSystemFactory = nullptr;
#endif

FileSystem::IFileSystem* CreateProductFileSystem(const FileSystemParams* params) {
#ifdef VELMOR_GAMEHOST_TEST_SEAMS
  if (fileSystemFactory != nullptr) return fileSystemFactory(params);
#endif
  return FileSystem::Create(params);
}

bool EndsInSeparator(const std::string& text) {
  return !text.empty() && (text.back() == '\\' || text.back() == '/');
}

bool IsAbsoluteFolder(const std::string& folder) {
  if (folder.size() >= 3 && folder[1] == ':' && (folder[2] == '\\' || folder[2] == '/')) {
    return true;
  }
  return folder.size() >= 3 && folder[0] == '\\' && folder[1] == '\\';
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
bool IsVistaOrLater() {
  OSVERSIONINFOEXW extended = {};
  extended.dwOSVersionInfoSize = sizeof extended;
  if (GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&extended))) {
    return extended.dwMajorVersion > 5;
  }
  OSVERSIONINFOW basic = {};
  basic.dwOSVersionInfoSize = sizeof basic;
  if (GetVersionExW(&basic)) return basic.dwMajorVersion > 5;
  return false;
}
#pragma GCC diagnostic pop

// UTF-16 text in a buffer of kInitTextUnits units, cut so that the last unit
// is always the terminator.
void ToInitText(const std::wstring& text, wchar_t* buffer) {
  std::wstring wide = CutToInitText(text);
  size_t units = wide.size();
  wmemcpy(buffer, wide.data(), units);
  buffer[units] = L'\0';
}

}  // namespace

void GameLoader::LogSystem::Log(int level, const char* text) {
  GameLoader* loader = loader_;
  if (loader == nullptr || text == nullptr) return;
  int hostLevel = (level == 1 || level == 2) ? level : 0;
  loader->Log(hostLevel, "%s", text);
}

void GameLoader::LogSystem::SetLoader(GameLoader* loader) { loader_ = loader; }

GameLoader::GameLoader(HostFlavour flavour)
    : flavour_(flavour),
      owner_(nullptr),
      fileSystem_(nullptr),
      gameContext_(nullptr),
      moduleHandle_(nullptr),
      window_(nullptr),
      gameModule_(nullptr),
      gameThread_(),
      maxUpdateThreadCount_(kDefaultThreadCount),
      maxPackageSize_(kDefaultMaxPackageSize),
      maxDeltaPackageSize_(kDefaultMaxDeltaPackageSize),
      lastTaskCount_(0),
      lastProgress_(0.0f),
      lastSpeed_(0.0f),
      holdsLog_(false),
      game_(),
      initProgress_(0.0f),
      initPending_(0),
      initSucceeded_(0),
      initAborted_(0),
      dataFolderKind_(0),
      lastUpdateState_(0),
      lowIntegrity_(false),
      gameRunning_(false),
      stopping_(false),
      stepping_(false),
      readyForUpdate_(false),
      initialized_(false),
      runningDeferred_(false),
      token_(new HostToken(this)) {}

GameLoader::~GameLoader() {
  // The owner is being destroyed: no event may reach it from here on.
  owner_ = nullptr;
  Exit();
  // Whatever the flags say, nothing of the host outlives it: no file system
  // whose threads would call the freed log sink, no game left running. After
  // a whole Exit nothing is left, and nothing is written either: the host
  // no longer holds the log.
  deferred_.clear();
  if (gameModule_ != nullptr || stopping_) LetGoOfGame();
  ReleaseFileSystem();
  logSystem_.SetLoader(nullptr);
  token_->LoaderGone();
  token_->Release();
  LetGoOfLog();
}

bool GameLoader::Init(IGameHostOwner* owner, HMODULE moduleHandle, HWND window) {
  // Only a session is ended here: a hold the owner took for the session
  // that begins now stays.
  if (initialized_) Exit();
  HoldLog();
  Log(0, "Begin init game loader.");
  window_ = window;
  owner_ = owner;
  moduleHandle_ = moduleHandle;
  lowIntegrity_ = flavour_ == HostFlavour::InternetExplorer;
  initialized_ = true;
  Log(0, "Init game loader success.");
  return true;
}

void GameLoader::Exit() {
  if (!initialized_) {
    // The owner's hold for an Init that never came.
    LetGoOfLog();
    return;
  }
  // Frames further up the stack that fired the event a listener ended the
  // session from return as soon as they see this.
  token_->EndSession();
  HostToken::Hold hold(token_);
  Log(0, "Begin exit game loader.");
  deferred_.clear();
  LetGoOfGame();
  // A listener of an event the game raised while stopping may have ended
  // this session again, or destroyed the host; that did all of the rest.
  if (!hold.Alive()) return;
  ReleaseFileSystem();
  // Calls queued from inside the game's exit belong to the ended session.
  deferred_.clear();
  runningDeferred_ = false;
  Log(0, "Exit game loader success.");
  logSystem_.SetLoader(nullptr);
  LetGoOfLog();
  initialized_ = false;
}

void GameLoader::HoldLog() {
  if (holdsLog_) return;
  PluginLog::AddUser();
  holdsLog_ = true;
}

void GameLoader::LetGoOfLog() {
  if (!holdsLog_) return;
  holdsLog_ = false;
  PluginLog::ReleaseUser();
}

bool GameLoader::SetProduct(const char* name, uint32_t maxUpdateThreadCount,
                            uint32_t maxPackageSize, uint32_t maxDeltaPackageSize) {
  if (name == nullptr || !initialized_) return false;
  if (InGameCall()) {
    DeferredCall call;
    call.kind = DeferredCall::kSetProduct;
    call.name = name;
    call.numbers[0] = maxUpdateThreadCount;
    call.numbers[1] = maxPackageSize;
    call.numbers[2] = maxDeltaPackageSize;
    deferred_.push_back(call);
    return CouldSetProduct(name);
  }
  return SetProductNow(name, maxUpdateThreadCount, maxPackageSize, maxDeltaPackageSize);
}

bool GameLoader::CouldSetProduct(const char* name) const {
  std::string folder;
  int32_t kind = 0;
  return DataFolderFor(name, &folder, &kind);
}

bool GameLoader::SetProductNow(const char* name, uint32_t threads, uint32_t maxPackage,
                               uint32_t maxDelta) {
  if (!initialized_) return false;
  // The log is ANSI text; the name is UTF-8.
  const std::string logName = Utf8ToAnsi(name);
  Log(0, "Set product %s, %u, %u, %u.", logName.c_str(), threads, maxPackage, maxDelta);
  if (!IsAcceptableProductName(std::string(name))) {
    // The name becomes a folder below the data root; one that could climb out
    // of it or name a drive is refused before anything is released.
    Log(2, "Set product refused: the name is not a plain folder name.");
    return false;
  }
  if (productName_ == name && (fileSystem_ != nullptr || gameRunning_)) return true;
  HostToken::Hold hold(token_);
  StopNow();
  if (!hold.Alive()) return false;
  ReleaseFileSystem();
  productName_ = name;
  maxUpdateThreadCount_ = ClampUpdateThreadCount(threads);
  maxPackageSize_ = maxPackage;
  maxDeltaPackageSize_ = maxDelta;
  lastProgress_ = 0.0f;
  lastSpeed_ = 0.0f;
  lastTaskCount_ = 0;
  readyForUpdate_ = false;
  if (!ChooseDataFolder()) {
    // The folder is read from the shell in the ANSI code page; a user's
    // folder outside it that has no short name either names nothing.
    Log(2, "Set product failed: no data folder (the user's folder is missing or has no ANSI "
           "name).");
    return false;
  }
  if (!CreateFileSystem()) return false;
  Log(0, "Set product %s, %u, %u, %u success.", logName.c_str(), threads, maxPackage, maxDelta);
  return true;
}

bool GameLoader::UseLowFolder() const {
  return lowIntegrity_ && IsVistaOrLater() && !IsAdministrator();
}

bool GameLoader::DataFolderFor(const std::string& product, std::string* folder,
                               int32_t* kind) const {
  // The one spelling the launcher gives the folder too; empty for a name
  // that may not name one.
  const std::string spelling = ProductFolderName(product);
  if (spelling.empty()) return false;
  bool low = UseLowFolder();
  if (!AnsiShellFolder(low ? CSIDL_INTERNET_CACHE : CSIDL_LOCAL_APPDATA, folder)) return false;
  if (!EndsInSeparator(*folder)) *folder += '\\';
  *folder += low ? "Low\\dorvgame\\" : "dorvgame\\";
  *folder += spelling;
  *folder += '\\';
  *kind = low ? 1 : 2;
  return true;
}

bool GameLoader::ChooseDataFolder() {
  std::string folder;
  int32_t kind = 0;
  if (!DataFolderFor(productName_, &folder, &kind)) return false;
  dataFolder_ = folder;
  dataFolderKind_ = kind;
  return true;
}

bool GameLoader::CreateFileSystem() {
  // The launcher records the install folder under the folder's spelling.
  std::string package = GetRegistryString(HKEY_CURRENT_USER, "software\\dorvgame\\path",
                                          ProductFolderName(productName_).c_str());
  if (!package.empty() && !EndsInSeparator(package)) package += '\\';
  package += "data.pak";
  PackagePathNode packages = {package.c_str(), nullptr};

  UpdateServerNode servers[kBuiltInUpdateServerCount];
  for (size_t i = 0; i < kBuiltInUpdateServerCount; ++i) {
    servers[i].host = kBuiltInUpdateServers[i].host;
    servers[i].port = kBuiltInUpdateServers[i].port;
    servers[i].next = (i + 1 < kBuiltInUpdateServerCount) ? &servers[i + 1] : nullptr;
  }
  UpdateGroupNode group = {"default", 1, nullptr};

  FileSystemParams params = {};
  params.size = FileSystem::kParamsSize;
  params.version = FileSystem::kParamsVersion;
  params.extraPackages = &packages;
  params.productName = productName_.c_str();
  params.dataFolder = dataFolder_.c_str();
  params.packageBaseName = "data";
  params.packageExtension = "pak";
  params.updateServers = servers;
  params.updateGroups = &group;
  params.updateThreadCount = maxUpdateThreadCount_;
  params.maxPackageSize = maxPackageSize_;
  params.maxDeltaPackageSize = maxDeltaPackageSize_;
  params.downloadBufferStep = kDownloadBufferStep;
  logSystem_.SetLoader(this);
  params.logSystem = &logSystem_;
  params.updateMode = 1;
  params.reserveFirstDownloader = 0;
  params.idleUpdateEnabled = 0;
  params.skipHeadRequest = 1;

  fileSystem_ = CreateProductFileSystem(&params);
  if (fileSystem_ == nullptr) {
    Log(0, "Create file system failed.");
    return false;
  }
  return true;
}

void GameLoader::ReleaseFileSystem() {
  if (fileSystem_ == nullptr) return;
  Log(0, "Exit file system.");
  FileSystem::IFileSystem* fileSystem = fileSystem_;
  fileSystem_ = nullptr;
  fileSystem->Release();
}

bool GameLoader::RunGame(const wchar_t* runParams) {
  if (!initialized_) return false;
  if (InGameCall()) {
    DeferredCall call;
    call.kind = DeferredCall::kRunGame;
    call.runParams = runParams != nullptr ? runParams : L"";
    deferred_.push_back(call);
    return CouldRunGame();
  }
  HostToken::Hold hold(token_);
  bool result = RunGameNow(runParams);
  if (hold.Alive()) RunDeferredCalls();
  return result;
}

bool GameLoader::CouldRunGame() const {
  // The folder the call will load from: the product's, or that of the last
  // product queued before it.
  std::string folder = dataFolder_;
  for (const DeferredCall& call : deferred_) {
    std::string queued;
    int32_t kind = 0;
    if (call.kind == DeferredCall::kSetProduct && DataFolderFor(call.name, &queued, &kind)) {
      folder = queued;
    }
  }
  if (!IsAbsoluteFolder(folder)) return false;
  DWORD attributes = GetFileAttributesA((folder + "game.dll").c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool GameLoader::RunGameNow(const wchar_t* runParams) {
  if (!initialized_) return false;
  HostToken::Hold hold(token_);
  ReleaseFileSystem();
  StopNow();
  if (!hold.Alive()) return false;
  Log(0, "Begin Run game.");
  // Without a product there is no folder of ours to load from; a bare name
  // would be searched along the DLL path and could load any "game.dll".
  if (!IsAbsoluteFolder(dataFolder_) || !SetCurrentDirectoryA(dataFolder_.c_str()) ||
      !LoadGameDll()) {
    Log(2, "load game dll failed %s.", dataFolder_.c_str());
    return false;
  }
  wchar_t product[kInitTextUnits];
  wchar_t folder[kInitTextUnits];
  UpdateServerNodeW servers[kBuiltInUpdateServerCount];
  GameInitParams params;
  FillInitParams(&params, runParams != nullptr ? runParams : L"", product, folder, servers);
  // The game writes its answers into locals: a host that is gone by the
  // time it returns must not be written to.
  int32_t pending = initPending_;
  void* context = gameContext_;
  int32_t code;
  {
    HostToken::GameCall call(token_);
    code = game_.init(&params, &pending, &context);
  }
  if (!hold.Alive()) return false;
  initPending_ = pending;
  gameContext_ = context;
  if (code != 0) {
    Log(2, "int game failed %d.", code);
    StopNow();
    if (!hold.Alive()) return false;
    ScriptValue arg = ScriptValue::UInt32(static_cast<uint32_t>(code));
    Fire(kEventOnRunGameFailed, &arg, 1);
    return false;
  }
  if (initPending_ != 0 && game_.doInitStep == nullptr) {
    StopNow();
    if (!hold.Alive()) return false;
    if (owner_ != nullptr) {
      ScriptValue arg = ScriptValue::UInt32(1);
      Fire(kEventOnRunGameFailed, &arg, 1);
    }
    return false;
  }
  {
    HostToken::GameCall call(token_);
    if (game_.setFireEventFunction != nullptr) {
      game_.setFireEventFunction(gameContext_, &GameLoader::FireEventCallback);
    }
    if (game_.setGameExitFunction != nullptr) {
      game_.setGameExitFunction(gameContext_, &GameLoader::GameExitCallback);
    }
  }
  if (!hold.Alive()) return false;
  if (initPending_ != 0) return true;
  StartRunning();
  return true;
}

void GameLoader::FillInitParams(GameInitParams* params, const wchar_t* runParams,
                                wchar_t* product, wchar_t* folder, UpdateServerNodeW* servers) {
  for (size_t i = 0; i < kBuiltInUpdateServerCount; ++i) {
    servers[i].host = kBuiltInUpdateServers[i].wideHost;
    servers[i].port = kBuiltInUpdateServers[i].port;
    servers[i].next = (i + 1 < kBuiltInUpdateServerCount) ? &servers[i + 1] : nullptr;
  }
  ToInitText(Utf8ToWide(productName_), product);
  ToInitText(AnsiToWide(dataFolder_), folder);
  *params = GameInitParams();
  params->moduleHandle = reinterpret_cast<HINSTANCE>(moduleHandle_);
  params->window = window_;
  // The game hands this back with its callbacks, maybe after this host is
  // gone, maybe to another host of the same library: a value, not a pointer.
  params->host = token_->HostValue();
  params->productName = product;
  params->maxUpdateThreadCount = maxUpdateThreadCount_;
  params->maxPackageSize = maxPackageSize_;
  params->maxDeltaPackageSize = maxDeltaPackageSize_;
  params->updateServers = servers;
  params->runParams = runParams;
  params->dataFolder = folder;
  params->hostModulePath = L"";
  params->dataFolderKind = dataFolderKind_;
  params->hostFlag1 = 1;
  params->hostFlag2 = flavour_ == HostFlavour::InternetExplorer ? 1 : 0;
  params->updateEnabled = 1;
  params->publishVersion = 1;
}

void GameLoader::StartRunning() {
  HostToken::Hold hold(token_);
  if (game_.run != nullptr) {
    HostToken::GameCall call(token_);
    game_.run(gameContext_);
  }
  if (!hold.Alive()) return;
  gameRunning_ = true;
  if (owner_ != nullptr) {
    Log(0, "Run game success.");
    FireNone(kEventOnRunGameSuccess);
  }
}

bool GameLoader::LoadGameDll() {
  UnloadGameDll();
  if (!IsAbsoluteFolder(dataFolder_)) return false;
  std::string path = dataFolder_ + "game.dll";
  // What the game brings with it, or loads later, counts as its code.
  GameCode::BeforeLoad();
  HMODULE module = LoadLibraryA(path.c_str());
  if (module == nullptr) {
    module = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  }
  if (module == nullptr) return false;
  GameCode::Add(module);
  gameThread_ = GameThreads::Loaded();
  gameModule_ = module;
  ResolveGameEntryPoints(module, &game_);
  if (game_.init == nullptr) {
    UnloadGameDll();
    return false;
  }
  return true;
}

void GameLoader::UnloadGameDll() {
  game_ = GameEntryPoints();
  if (gameModule_ == nullptr) return;
  HMODULE module = gameModule_;
  gameModule_ = nullptr;
  if (!token_->CanFinishNow(module, gameThread_)) {
    // Freeing the library would pull its code from under the stack.
    token_->LetGo(LetGoGame{nullptr, gameContext_, module, UseLowFolder(), gameThread_});
    return;
  }
  Log(0, "Unload game dll.");
  GameThreads::Free(module, gameThread_);
}

void GameLoader::Stop() {
  if (InGameCall()) {
    DeferredCall call;
    call.kind = DeferredCall::kStop;
    deferred_.push_back(call);
    return;
  }
  StopNow();
}

void GameLoader::StopNow() {
  if (stopping_) return;
  Log(0, "Stop game.");
  if (gameModule_ != nullptr && !token_->CanFinishNow(gameModule_, gameThread_)) {
    // The game's code may still run further up the stack (the host's call
    // into it, its callback, a loop of its own), or the game runs on
    // another thread: it is not called again from here. The token exits
    // and unloads it once that is safe.
    token_->LetGo(LetGoGame{game_.exit, gameContext_, gameModule_, UseLowFolder(), gameThread_});
    ForgetGame();
    return;
  }
  HostToken::Hold hold(token_);
  stopping_ = true;
  if (game_.exit != nullptr) {
    HostToken::GameCall call(token_);
    game_.exit(gameContext_);
  }
  // Ended from a listener of an event the game raised while stopping: the
  // end of the session took the library over.
  if (!hold.Alive()) return;
  stopping_ = false;
  UnloadGameDll();
  ForgetGame();
}

void GameLoader::LetGoOfGame() {
  if (stopping_) {
    // The game's exit entry is running further up the stack: the library
    // goes once it has returned.
    token_->LetGo(LetGoGame{nullptr, gameContext_, gameModule_, UseLowFolder(), gameThread_});
    ForgetGame();
    return;
  }
  StopNow();
}

void GameLoader::ForgetGame() {
  game_ = GameEntryPoints();
  gameModule_ = nullptr;
  initProgress_ = 0.0f;
  initPending_ = 0;
  initSucceeded_ = 0;
  initAborted_ = 0;
  gameRunning_ = false;
  stopping_ = false;
  stepping_ = false;
}

void GameLoader::RunDeferredCalls() {
  if (InGameCall() || runningDeferred_) return;
  HostToken::Hold hold(token_);
  runningDeferred_ = true;
  while (!deferred_.empty()) {
    DeferredCall call = deferred_.front();
    deferred_.erase(deferred_.begin());
    switch (call.kind) {
      case DeferredCall::kStop:
        StopNow();
        break;
      case DeferredCall::kSetProduct:
        SetProductNow(call.name.c_str(), call.numbers[0], call.numbers[1], call.numbers[2]);
        break;
      case DeferredCall::kRunGame:
        RunGameNow(call.runParams.c_str());
        break;
    }
    // An ended session cleared the queue and this flag itself.
    if (!hold.Alive()) return;
  }
  runningDeferred_ = false;
}

void GameLoader::OnTimer(bool notInPlaceActive) {
  HostToken::Hold hold(token_);
  // A callback the game made on its own (outside any call of ours) may have
  // left page calls waiting.
  RunDeferredCalls();
  if (!hold.Alive()) return;
  if (initPending_ != 0) {
    StepInit();
  } else if (Playing()) {
    Activate(notInPlaceActive);
  } else {
    PollFileSystem();
  }
  if (!hold.Alive()) return;
  RunDeferredCalls();
}

void GameLoader::Activate(bool notInPlaceActive) {
  if (game_.activate == nullptr) return;
  int32_t flag = (flavour_ == HostFlavour::InternetExplorer && notInPlaceActive) ? 1 : 0;
  HostToken::GameCall call(token_);
  game_.activate(gameContext_, flag);
}

void GameLoader::StepInit() {
  // A nested tick inside a step, or inside the game's exit, which a loop of
  // the game's own may run: the game is not called again meanwhile.
  if (stepping_ || stopping_) return;
  HostToken::Hold hold(token_);
  const float before = initProgress_;
  // The step writes into locals: a host that is gone by the time it returns
  // must not be written to.
  int32_t aborted = initAborted_;
  int32_t succeeded = initSucceeded_;
  float progress = initProgress_;
  stepping_ = true;
  int32_t result;
  {
    HostToken::GameCall call(token_);
    result = game_.doInitStep(gameContext_, &aborted, &succeeded, &progress);
  }
  if (!hold.Alive()) return;
  stepping_ = false;
  initAborted_ = aborted;
  initSucceeded_ = succeeded;
  initProgress_ = progress;
  if (initProgress_ != before) {
    ScriptValue arg = ScriptValue::Float(initProgress_);
    Fire(kEventOnLoadingGameProgressChanged, &arg, 1);
    if (!hold.Alive()) return;
  }
  // A listener of the progress event may have stopped the game meanwhile.
  if (gameModule_ == nullptr) return;
  if (result == 0 && initSucceeded_ == 0 && initAborted_ == 0) return;
  initPending_ = 0;
  if (initSucceeded_ != 0) {
    StartRunning();
    return;
  }
  StopNow();
  if (!hold.Alive()) return;
  if (owner_ != nullptr) {
    Log(2, "Run game failed %d.", result);
    ScriptValue arg = ScriptValue::UInt32(static_cast<uint32_t>(result));
    Fire(kEventOnRunGameFailed, &arg, 1);
  }
}

void GameLoader::PollFileSystem() {
  if (owner_ == nullptr || fileSystem_ == nullptr) return;
  HostToken::Hold hold(token_);
  // Readiness is read before the state as well: the file system turns ready
  // and "ReadyForUpdate" at once, so a page that hears it is ready has always
  // heard that state first. It is read again below, as a listener of the
  // state may have changed the product.
  const bool readyBeforeState = readyForUpdate_ || fileSystem_->IsReadyForUpdate();
  int32_t state = fileSystem_->GetUpdateState();
  if (state != lastUpdateState_) {
    lastUpdateState_ = state;
    Log(0, "Update state changed %d.", state);
    ScriptValue arg = ScriptValue::Text(UpdateStateName(state));
    Fire(kEventOnUpdateStateChanged, &arg, 1);
    if (!hold.Alive()) return;
  }
  if (!readyForUpdate_) {
    if (readyBeforeState && fileSystem_ != nullptr && fileSystem_->IsReadyForUpdate()) {
      readyForUpdate_ = true;
      Log(0, "Ready for update.");
      FireNone(kEventOnReadyForUpdate);
    }
    return;
  }
  if (fileSystem_ == nullptr) return;
  int32_t taskCount = fileSystem_->GetUpdateTaskCount();
  if (taskCount != lastTaskCount_) {
    lastTaskCount_ = taskCount;
    Log(0, "Update task changed %d.", taskCount);
    ScriptValue arg = ScriptValue::UInt32(static_cast<uint32_t>(taskCount));
    Fire(kEventOnUpdateTaskCountChanged, &arg, 1);
    if (!hold.Alive()) return;
  }
  float progress = 0.0f;
  float speed = 0.0f;
  for (uint32_t i = 0; i < maxUpdateThreadCount_ && fileSystem_ != nullptr; ++i) {
    char name[kInfoNameBufferSize];
    int total = 0;
    int done = 0;
    float taskSpeed = 0.0f;
    if (fileSystem_->GetUpdateInfo(static_cast<int>(i), name, sizeof name, &total, &done,
                                   &taskSpeed) &&
        total > 0) {
      float share = static_cast<float>(done) / static_cast<float>(total);
      if (share > progress) progress = share;
      speed += taskSpeed;
    }
  }
  if (progress != lastProgress_) {
    lastProgress_ = progress;
    ScriptValue arg = ScriptValue::Float(progress);
    Fire(kEventOnUpdateProgressChanged, &arg, 1);
    if (!hold.Alive()) return;
  }
  if (speed != lastSpeed_) {
    lastSpeed_ = speed;
    ScriptValue arg = ScriptValue::Float(speed);
    Fire(kEventOnUpdateSpeedChanged, &arg, 1);
    if (!hold.Alive()) return;
  }
  for (int which = 0; which < 4; ++which) {
    if (!FireTakenOffList(hold, which)) return;
  }
}

bool GameLoader::FireTakenOffList(const HostToken::Hold& hold, int which) {
  static const char* const kLines[4] = {"Update file success %s.", "Update file failed %s.",
                                        "Update resource group success %s.",
                                        "Update resource group failed %s."};
  static const int kEvents[4] = {kEventOnUpdateFileSuccess, kEventOnUpdateFileFailed,
                                 kEventOnUpdateResourceGroupSuccess,
                                 kEventOnUpdateResourceGroupFailed};
  if (fileSystem_ == nullptr) return true;
  char buffer[kListBufferSize];
  buffer[0] = '\0';
  bool taken = false;
  switch (which) {
    case 0: taken = fileSystem_->TakeOffUpdatedFiles(buffer, sizeof buffer); break;
    case 1: taken = fileSystem_->TakeOffUpdateFailedFiles(buffer, sizeof buffer); break;
    case 2: taken = fileSystem_->TakeOffUpdatedResourceGroups(buffer, sizeof buffer); break;
    default: taken = fileSystem_->TakeOffUpdateFailedResourceGroups(buffer, sizeof buffer); break;
  }
  if (!taken) return true;
  buffer[sizeof buffer - 1] = '\0';
  // Every name on the list is already off it: an empty piece must not end
  // the walk, or the names after it would be lost.
  for (const std::string& name : SplitNameList(buffer)) {
    Log(0, kLines[which], name.c_str());
    ScriptValue arg = ScriptValue::Text(name);
    Fire(kEvents[which], &arg, 1);
    if (!hold.Alive()) return false;
  }
  return true;
}

LRESULT GameLoader::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!CanForwardToGame()) return 0;
  HostToken::Hold hold(token_);
  LRESULT result;
  {
    HostToken::GameCall call(token_);
    result = game_.windowProc(gameContext_, window, message, wParam, lParam);
  }
  if (hold.Alive()) RunDeferredCalls();
  return result;
}

void GameLoader::DrawToDc(HDC dc, int32_t left, int32_t top, int32_t width, int32_t height) {
  if (!Playing() || game_.drawToDc == nullptr) return;
  HostToken::Hold hold(token_);
  {
    HostToken::GameCall call(token_);
    game_.drawToDc(gameContext_, dc, left, top, width, height);
  }
  if (hold.Alive()) RunDeferredCalls();
}

#ifdef VELMOR_GAMEHOST_TEST_SEAMS
void GameLoader::SetFileSystemFactoryForTesting(FileSystemFactory factory) {
  fileSystemFactory = factory;
}
#endif

bool GameLoader::CanForwardToGame() const { return Playing() && game_.windowProc != nullptr; }

bool GameLoader::Log(int level, const char* format, ...) {
  // A host out of its session writes nothing, not even into a log another
  // host keeps open: its lines would land after that session's, or start a
  // new file that wipes the one its own session left.
  if (!holdsLog_ || format == nullptr) return false;
  char buffer[kMaxLogMessage + 1];
  va_list args;
  va_start(args, format);
  int length = vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (length < 0 || static_cast<size_t>(length) > kMaxLogMessage) return false;
  if (level < 0 || level > 2) return false;
  return PluginLog::Write(level, std::string(buffer, static_cast<size_t>(length)),
                          UseLowFolder());
}

void GameLoader::Fire(int number, const ScriptValue* args, size_t count) {
  const ScriptEvent* event = FindScriptEvent(number);
  if (owner_ == nullptr || event == nullptr) return;
  owner_->FirePageEvent(number, event->name, args, count);
}

void GameLoader::FireNone(int number) { Fire(number, nullptr, 0); }

bool GameLoader::AcceptsCallback(void* gameContext) const {
  // A game the host let go of (stopping, or handed to the token) raises no
  // page event, even with the context it had.
  return gameContext != nullptr && gameContext == gameContext_ && owner_ != nullptr &&
         gameModule_ != nullptr;
}

void GameLoader::FireEventCallback(void* gameContext, const wchar_t* name, const wchar_t* param,
                                   void* host) {
  HostToken* token = HostRegistry::Find(host);
  if (token == nullptr) return;
  GameLoader* loader = token->Loader();
  if (loader == nullptr || !loader->AcceptsCallback(gameContext)) return;
  ScriptValue args[2] = {ScriptValue::WideText(name != nullptr ? name : L""),
                         ScriptValue::WideText(param != nullptr ? param : L"")};
  HostToken::GameCall call(token);
  loader->Fire(kEventOnGameEvent, args, 2);
}

void GameLoader::GameExitCallback(void* gameContext, const wchar_t* returnCode, void* host) {
  HostToken* token = HostRegistry::Find(host);
  if (token == nullptr) return;
  GameLoader* loader = token->Loader();
  if (loader == nullptr || !loader->AcceptsCallback(gameContext)) return;
  ScriptValue arg = ScriptValue::WideText(returnCode != nullptr ? returnCode : L"");
  HostToken::GameCall call(token);
  loader->Fire(kEventOnGameExit, &arg, 1);
}
