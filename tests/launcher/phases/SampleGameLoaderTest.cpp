// The loader's phases with the launcher's real pieces: the sample game
// library in its variants (it logs every call and the parameter block it
// receives), the machine's own services, and dispatch reports through the
// report client to a loopback sink.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "../system_http/ReportSink.h"
#include "ConfigLoaderSettings.h"
#include "ConfigMgr.h"
#include "GameDll.h"
#include "GameDllLibrary.h"
#include "GameRunLoop.h"
#include "HttpClient.h"
#include "LauncherFolders.h"
#include "LoaderFakes.h"
#include "LoaderSystem.h"
#include "StatLoaderReports.h"
#include "StatReporter.h"
#include "StubFileSystem.h"

namespace LoaderTests {
namespace {

std::string ModuleFolder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string text = path;
  return text.substr(0, text.find_last_of('\\') + 1);
}

std::string NewTempFolder() {
  char base[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, base);
  static int counter = 0;
  return std::string(base) + "velmorgame" + std::to_string(GetCurrentProcessId()) + "_" +
         std::to_string(++counter) + "\\";
}

// A private copy of one sample game variant as "game.dll" with its setting
// file, in a folder (a new one, or the one given) that is the current
// directory while the copy lives: the launcher finds the game by its bare
// name there.
class SampleGameFolder {
 public:
  SampleGameFolder(const char* variant, const std::string& settings,
                   const std::string& folder = NewTempFolder())
      : folder_(folder) {
    for (size_t i = 3; i < folder_.size(); ++i)
      if (folder_[i] == '\\') CreateDirectoryA(folder_.substr(0, i).c_str(), nullptr);
    library_ = folder_ + "game.dll";
    CopyFileA((ModuleFolder() + "samplegames\\" + variant + ".dll").c_str(), library_.c_str(),
              FALSE);
    std::ofstream(folder_ + "samplegame.ini") << settings;
    GetCurrentDirectoryA(MAX_PATH, previous_);
    SetCurrentDirectoryA(folder_.c_str());
  }
  ~SampleGameFolder() {
    SetCurrentDirectoryA(previous_);
    DeleteFileA(library_.c_str());
    DeleteFileA((folder_ + "samplegame.ini").c_str());
    DeleteFileA((folder_ + "samplegame.log").c_str());
    RemoveDirectoryA(folder_.c_str());
  }
  std::string Log() const {
    std::ifstream in(folder_ + "samplegame.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  bool Logged(const std::string& line) const {
    return ("\n" + Log()).find("\n" + line + "\n") != std::string::npos;
  }

 private:
  std::string folder_;
  std::string library_;
  char previous_[MAX_PATH] = {};
};

// The loader over the real game library loader, other pieces faked; the
// game is the one of the folder that is current.
struct GameRig {
  explicit GameRig(const SampleGameFolder&) : library(&dll) {
    settings.productName = "velmorsample";
    settings.updateEnabled = false;
    settings.loginEnabled = false;
    loader.Attach(PortsOf(&settings, &view, &browser, &reports, &library, &system, &log));
  }
  void Walk(const wchar_t* commandLine = L"") {
    ASSERT_TRUE(loader.Init(commandLine, false, false));
    loader.ShowLoader();
    for (int i = 0; i < 20 && loader.loading(); ++i) loader.Tick();
  }
  LoaderSettings settings;
  FakeView view;
  FakeBrowser browser;
  FakeReports reports;
  FakeSystem system;
  RecordingLog log;
  GameDll dll;
  GameDllLibrary library;
  GameLoader loader;
};

struct SampleCase {
  const char* name;
  const char* variant;
  const char* settings;
  int state;
  bool ready;
  bool loaded;
  const char* message;
  int value;
};

class SampleGameTest : public testing::TestWithParam<SampleCase> {};

TEST_P(SampleGameTest, LoadingEndsAsTheGameSays) {
  const SampleCase& c = GetParam();
  SampleGameFolder folder(c.variant, c.settings);
  {
    GameRig rig(folder);
    rig.Walk();
    EXPECT_EQ(c.state, rig.loader.state());
    EXPECT_EQ(c.ready, rig.loader.gameReady());
    EXPECT_EQ(c.ready, rig.dll.IsRunning());
    EXPECT_EQ(c.loaded, rig.dll.IsLoaded());
    EXPECT_EQ(c.message, rig.view.LastMessage());
    if (!rig.view.messages.empty()) {
      EXPECT_EQ(c.value, rig.view.messages.back().second);
    }
    rig.dll.UnloadGameDll();
  }
  std::string log = folder.Log();
  EXPECT_NE(std::string::npos, log.find("Init")) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Variants, SampleGameTest,
    testing::Values(
        SampleCase{"NoSteps", "game", "", kLoaderLoadingGame, true, true, "loading_game", 0},
        SampleCase{"Steps", "game", "init_pending=1\nstep.1=0,0,0,0.5\n", kLoaderLoadingGame, true,
                   true, "loading_game", 0},
        SampleCase{"InitError", "game", "init_result=7\n", kLoaderFailed, false, true,
                   "loading_game_error", 7},
        SampleCase{"StepErrorThenSuccess", "game", "init_pending=1\nstep.1=5,0,0,0.1\n",
                   kLoaderLoadingGame, true, true, "loading_game_error", 5},
        SampleCase{"AbortedAfterSuccess", "game", "init_pending=1\nstep.1=0,1,1,0.5\n",
                   kLoaderFailed, false, true, "loading_game_error", 1},
        SampleCase{"NoDoInitStep", "game_nostep", "init_pending=1\n", kLoaderLoadingGame, false,
                   true, "loading_game_error", 1},
        SampleCase{"InitOnly", "game_initonly", "", kLoaderLoadingGame, true, true, "loading_game",
                   0}),
    [](const testing::TestParamInfo<SampleCase>& info) { return std::string(info.param.name); });

// An aborted game, even one that reported success with its abort, is not
// running but stays loaded in the failed state; its exit runs when the
// launcher quits, before the library goes.
TEST(SampleGameAbortTest, AnAbortedGameIsEndedOnlyAtQuit) {
  for (const char* step : {"step.1=0,1,1,0.5\n", "step.1=0,0,1,0.5\n"}) {
    SampleGameFolder folder("game", std::string("init_pending=1\n") + step);
    {
      GameRig rig(folder);
      rig.Walk();
      for (int i = 0; i < 10; ++i) rig.loader.Tick();
      EXPECT_EQ(kLoaderFailed, rig.loader.state()) << step;
      EXPECT_FALSE(rig.dll.IsRunning()) << step;
      EXPECT_TRUE(rig.dll.IsLoaded()) << step;
      EXPECT_EQ(std::string::npos, folder.Log().find("Exit")) << folder.Log();
      rig.dll.UnloadGameDll();
    }
    const std::string log = folder.Log();
    const size_t exit = log.find("Exit");
    ASSERT_NE(std::string::npos, exit) << log;
    EXPECT_LT(exit, log.find("Unload")) << log;
  }
}

// The failed state keeps the library; its exit runs when the launcher
// quits (the loading loop's unload, or the global loader's at process end).
TEST(SampleGameInitErrorTest, AGameWhoseInitFailsIsEndedOnlyAtQuit) {
  SampleGameFolder folder("game", "init_result=7\n");
  {
    GameRig rig(folder);
    rig.Walk();
    for (int i = 0; i < 10; ++i) rig.loader.Tick();
    EXPECT_EQ(kLoaderFailed, rig.loader.state());
    EXPECT_TRUE(rig.dll.IsLoaded());
    std::string log = folder.Log();
    EXPECT_EQ(std::string::npos, log.find("Exit")) << log;
    EXPECT_EQ(std::string::npos, log.find("Unload")) << log;
    rig.dll.UnloadGameDll();
  }
  std::string log = folder.Log();
  size_t exit = log.find("Exit");
  ASSERT_NE(std::string::npos, exit) << log;
  EXPECT_LT(exit, log.find("Unload")) << log;
}

LRESULT CALLBACK ForwardToGame(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  GameDllLibrary* library =
      reinterpret_cast<GameDllLibrary*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (library == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  return library->WindowProc(window, message, wParam, lParam);
}

// Posts the quit message with kStuck to a thread unless told first that it
// may stop: the bound of a run loop that would otherwise never end.
class QuitUnlessDone {
 public:
  static const int kStuck = 77;
  explicit QuitUnlessDone(DWORD boundMs)
      : thread_(GetCurrentThreadId()), boundMs_(boundMs),
        done_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        watcher_(CreateThread(nullptr, 0, Watch, this, 0, nullptr)) {}
  ~QuitUnlessDone() {
    SetEvent(done_);
    WaitForSingleObject(watcher_, INFINITE);
    CloseHandle(watcher_);
    CloseHandle(done_);
  }

 private:
  static DWORD WINAPI Watch(void* self) {
    QuitUnlessDone* watch = static_cast<QuitUnlessDone*>(self);
    if (WaitForSingleObject(watch->done_, watch->boundMs_) == WAIT_TIMEOUT)
      PostThreadMessageW(watch->thread_, WM_QUIT, kStuck, 0);
    return 0;
  }
  DWORD thread_;
  DWORD boundMs_;
  HANDLE done_;
  HANDLE watcher_;
};

// A game without a window procedure gets the default one: its shown window
// paints and, asked to close, goes, and the game's run loop ends with it.
TEST(SampleGameWindowTest, GameWithoutWindowProcEndsTheRunLoopWhenItsWindowCloses) {
  SampleGameFolder folder("game_initonly", "");
  GameRig rig(folder);
  rig.Walk();
  ASSERT_TRUE(rig.dll.IsRunning());
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = ForwardToGame;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"VelmorGameWindowTest";
  RegisterClassW(&windowClass);
  HWND window = CreateWindowW(L"VelmorGameWindowTest", L"game", WS_OVERLAPPEDWINDOW, 0, 0, 100,
                              100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(nullptr, window);
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&rig.library));
  ShowWindow(window, SW_SHOW);
  PostMessageW(window, WM_CLOSE, 0, 0);
  int code = QuitUnlessDone::kStuck;
  {
    QuitUnlessDone bound(20000);
    code = RunGameLoop(&rig.library);
  }
  EXPECT_EQ(0, code) << "the loop did not end with the window";
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(rig.dll.IsLoaded()) << "the quit message unloads the game";
  if (IsWindow(window)) DestroyWindow(window);
  UnregisterClassW(L"VelmorGameWindowTest", GetModuleHandleW(nullptr));
}

TEST(DispatchSinkTest, PhaseReportsReachTheGameServerOnceEach) {
  TestFixtures::ReportSink sink;
  ASSERT_TRUE(sink.Ok());
  std::string url = sink.Url("/");
  std::string address = url.substr(7, url.find('/', 7) - 7);  // host:port

  SampleGameFolder folder("game", "init_pending=1\nstep.1=0,1,0,1\n");
  // The launcher's own reports: through its report client, the one-time
  // events in its run state (no product configured here, so none is kept).
  ASSERT_TRUE(g_httpClient.Start());
  StatLoaderReports reports;
  {
    GameRig rig(folder);
    rig.settings.loginEnabled = true;
    rig.settings.loginUrl = "http://127.0.0.1/login";
    rig.settings.statEnabled = true;
    rig.settings.browserShowWhenLoginSuccess = true;
    rig.browser.answer = L"Login=success;ServerAddress=" + std::wstring(address.begin(), address.end()) +
                         L";Account=p1;ServerIndex=9";
    rig.browser.answerFromCall = 2;
    rig.loader.Attach(PortsOf(&rig.settings, &rig.view, &rig.browser, &reports, &rig.library,
                              &rig.system, &rig.log));
    rig.Walk();
    EXPECT_TRUE(rig.loader.gameReady());
    for (int i = 0; i < 10; ++i) rig.loader.Tick();
    rig.dll.UnloadGameDll();
  }
  ASSERT_TRUE(sink.WaitForCount(3, 10000));
  g_httpClient.Stop();
  std::vector<TestFixtures::SinkRequest> requests = sink.Requests();
  ASSERT_EQ(3u, requests.size());
  const char* bodies[] = {"ac=p1&in=9&type=80", "ac=p1&in=9&type=81", "ac=p1&in=9&type=82"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ("POST", requests[i].method);
    EXPECT_EQ("/velmor/secret/dispatch", requests[i].path);
    EXPECT_EQ(bodies[i], requests[i].body);
  }
}

// Everything is current: the update phase ends on its first ready pass.
class CurrentFileSystem : public TestFixtures::StubFileSystem {
 public:
  bool IsReadyForUpdate() override { return true; }
  bool IsFileReady(const char*) override { return true; }
  bool IsResourceGroupReady(const char*) override { return true; }
};

CurrentFileSystem g_currentFileSystem;

// The machine's own services, but with that file system.
class CurrentLoaderSystem : public LoaderSystem {
 public:
  FileSystem::IFileSystem* CreateFileSystem(const FileSystemParams&) override {
    return &g_currentFileSystem;
  }
};

std::string CurrentFolder() {
  char path[1024] = {};
  GetCurrentDirectoryA(sizeof(path), path);
  return path;
}

// UTF-16 text as the sample game logs it: in UTF-8.
std::string AsLogged(const wchar_t* text) {
  char utf8[4096] = {};
  WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof(utf8) - 1, nullptr, nullptr);
  return utf8;
}

std::string AnsiAsLogged(const std::string& text) {
  wchar_t wide[1024] = {};
  MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide, 1023);
  return AsLogged(wide);
}

std::string Pointer(const void* pointer) {
  char text[64];
  std::snprintf(text, sizeof(text), "%p", pointer);
  return text;
}

std::string BlockConfig(const char* runPlace, const std::string& product) {
  return std::string("<Config RunPlace=\"") + runPlace + "\" PublishVersion=\"true\">" +
         "<Update Enable=\"true\" ProductName=\"" + product +
         "\" UpdaterFileName=\"velmor.exe\" UpdateThreadCount=\"3\" MaxPackageSize=\"1000\""
         " MaxDeltaPackageSize=\"200\"><UpdateServers>"
         "<UpdateServer Server=\"127.0.0.1\" Port=\"29009\"/>"
         "<UpdateServer Server=\"up.example\" Port=\"80\"/>"
         "</UpdateServers></Update><Login Enable=\"false\"/></Config>";
}

struct BlockCase {
  const char* runPlace;
  int dataFolderKind;
};

class GameStartBlockTest : public testing::TestWithParam<BlockCase> {};

// The block as a game started by the launcher receives it: the configuration
// read as the program reads it, the phases over the machine's services, the
// game found by its bare name where the run place says.
TEST_P(GameStartBlockTest, TheGameReceivesTheBlockOfTheConfiguration) {
  const BlockCase& c = GetParam();
  // A product name whose bytes read differently as UTF-8 and as ANSI: the
  // configuration holds it in UTF-8, its folders spell it in ANSI, and the
  // game is told it as configured.
  const std::string product = std::string("Block") + c.runPlace + "Caf\xC3\xA9";
  const std::string text = BlockConfig(c.runPlace, product);
  ASSERT_TRUE(g_configMgr.ReadConfig(text.data(), text.size()));
  const bool runsWhereStarted = c.dataFolderKind == kRunPlaceCurrentDirectory;
  ASSERT_FALSE(GetLocalDataFolder().empty());
  SampleGameFolder folder("game", "",
                          runsWhereStarted ? NewTempFolder() : GetLocalDataFolder());
  // A launcher with a run folder makes that current itself.
  if (!runsWhereStarted) SetCurrentDirectoryA(ModuleFolder().c_str());
  const std::string startFolder = CurrentFolder();
  const std::string dataFolder = runsWhereStarted ? startFolder : GetLocalDataFolder();
  ASSERT_NE(ModuleFolder().substr(0, ModuleFolder().size() - 1), dataFolder);

  HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  GameRig rig(folder);
  rig.settings = LoaderSettingsFromConfig(g_configMgr);
  rig.library.SetWindow(GetModuleHandleW(nullptr), window);
  CurrentLoaderSystem system;
  system.SetMainWindow(window);
  rig.loader.Attach(PortsOf(&rig.settings, &rig.view, &rig.browser, &rig.reports, &rig.library,
                            &system, &rig.log));
  rig.Walk(L"Login=success;ServerAddress=s;Account=a;ServerIndex=1");
  EXPECT_TRUE(rig.loader.gameReady());
  rig.dll.UnloadGameDll();
  DestroyWindow(window);

  wchar_t exe[1024] = {};
  GetModuleFileNameW(nullptr, exe, 1023);
  const std::string expected[] = {
      "param.moduleHandle=" + Pointer(GetModuleHandleW(nullptr)),
      "param.window=" + Pointer(window),
      "param.host=" + Pointer(&rig.loader),
      "param.productName=" + product,
      "param.maxUpdateThreadCount=3",
      "param.maxPackageSize=1000",
      "param.maxDeltaPackageSize=200",
      "param.updateServers=127.0.0.1:29009,up.example:80",
      "param.runParams=Login=success;ServerAddress=s;Account=a;ServerIndex=1",
      "param.dataFolder=" + AnsiAsLogged(dataFolder),
      "param.hostModulePath=" + AsLogged(exe),
      "param.dataFolderKind=" + std::to_string(c.dataFolderKind),
      "param.hostFlag1=0",
      "param.hostFlag2=0",
      "param.updateEnabled=1",
      "param.publishVersion=1",
  };
  ASSERT_TRUE(folder.Logged("Init")) << "no game was started from " << dataFolder;
  for (const std::string& line : expected) EXPECT_TRUE(folder.Logged(line)) << line;
}

INSTANTIATE_TEST_SUITE_P(
    RunPlaces, GameStartBlockTest,
    testing::Values(BlockCase{"LocalAppData", kRunPlaceLocalAppData},
                    BlockCase{"CurrentDirectory", kRunPlaceCurrentDirectory}),
    [](const testing::TestParamInfo<BlockCase>& info) { return std::string(info.param.runPlace); });

}  // namespace
}  // namespace LoaderTests
