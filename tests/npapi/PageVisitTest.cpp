// Page visits with the plug-in as a browser that keeps one process for many
// game pages makes them: it loads the library, creates an instance in a
// window, the page uses it, the instance is destroyed, the library is shut
// down and freed; again and again. Each visit leaves its whole log behind
// (ending with the host's exit, the file closed) and the next one starts the
// log afresh; no visit keeps anything of the process, a TLS index least of
// all. This program runs in a Wine prefix of its own (see CMakeLists.txt):
// the log is one file for every plug-in of the user.
#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "BrowserObjects.h"
#include "LocalAppData.h"
#include "PluginVisit.h"
#include "ScriptInterface.h"
#include "ScriptPlayer.h"

namespace {

typedef NPError(WINAPI* InitializeFunction)(NPNetscapeFuncs*);
typedef NPError(WINAPI* GetEntryPointsFunction)(NPPluginFuncs*);
typedef NPError(WINAPI* ShutdownFunction)();

std::string BuiltLibrary(const char* unixPath) { return std::string("Z:") + unixPath; }

// The plug-in library loaded and started as a browser starts it; shut down
// and freed again when it goes.
class LoadedPlugin {
 public:
  explicit LoadedPlugin(const std::string& path) : module_(LoadLibraryA(path.c_str())) {
    std::memset(&funcs_, 0, sizeof funcs_);
    funcs_.size = sizeof funcs_;
    if (module_ == nullptr) return;
    auto getEntryPoints = reinterpret_cast<GetEntryPointsFunction>(
        reinterpret_cast<void*>(GetProcAddress(module_, MAKEINTRESOURCEA(1))));
    auto initialize = reinterpret_cast<InitializeFunction>(
        reinterpret_cast<void*>(GetProcAddress(module_, MAKEINTRESOURCEA(2))));
    shutdown_ = reinterpret_cast<ShutdownFunction>(
        reinterpret_cast<void*>(GetProcAddress(module_, MAKEINTRESOURCEA(3))));
    static NPNetscapeFuncs browser;
    Browser::FillFunctions(&browser, sizeof browser, 27);
    started_ = getEntryPoints && initialize && shutdown_ &&
               initialize(&browser) == NPERR_NO_ERROR &&
               getEntryPoints(&funcs_) == NPERR_NO_ERROR && funcs_.newp != nullptr;
  }

  ~LoadedPlugin() {
    if (shutdown_ != nullptr) shutdown_();
    if (module_ != nullptr) FreeLibrary(module_);
  }

  bool Started() const { return started_; }
  const NPPluginFuncs& Funcs() const { return funcs_; }

 private:
  LoadedPlugin(const LoadedPlugin&) = delete;
  LoadedPlugin& operator=(const LoadedPlugin&) = delete;

  HMODULE module_;
  ShutdownFunction shutdown_ = nullptr;
  NPPluginFuncs funcs_;
  bool started_ = false;
};

// A top-level window for the instance, as the browser's page area. Hidden:
// a shown top-level window makes Wine wait for a window manager when it goes.
class PageWindow {
 public:
  PageWindow()
      : window_(CreateWindowExW(0, L"STATIC", L"page", WS_OVERLAPPEDWINDOW, 0, 0,
                                320, 240, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr)) {}
  ~PageWindow() {
    if (window_ != nullptr) DestroyWindow(window_);
  }
  HWND Handle() const { return window_; }

 private:
  HWND window_;
};

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

// One short visit: an instance in a window, a script call that answers from
// the key sets (the hook and the focus are taken), its destruction.
::testing::AssertionResult ShortVisit(const NPPluginFuncs& funcs) {
  NPP_t instance = {nullptr, nullptr};
  char mime[] = "application/npkvtplayer-plugin-kvt";
  if (funcs.newp(mime, &instance, 1, 0, nullptr, nullptr, nullptr) != NPERR_NO_ERROR) {
    return ::testing::AssertionFailure() << "NPP_New failed";
  }
  PageWindow page;
  NPWindow window = {};
  window.window = page.Handle();
  window.width = 320;
  window.height = 240;
  window.type = NPWindowTypeWindow;
  const NPError set = funcs.setwindow(&instance, &window);
  SendMessageW(page.Handle(), WM_SETFOCUS, 0, 0);
  Pump();
  NPObject* object = nullptr;
  funcs.getvalue(&instance, NPPVpluginScriptableNPObject, &object);
  bool answered = false;
  if (object != nullptr && object->_class != nullptr && object->_class->invoke != nullptr) {
    NPVariant args[4];
    args[0].type = NPVariantType_Int32;
    args[0].value.intValue = VK_F11;
    for (int i = 1; i < 4; ++i) {
      args[i].type = NPVariantType_Bool;
      args[i].value.boolValue = false;
    }
    NPVariant result = {};
    answered = object->_class->invoke(object, Browser::Identifier("IsPassKey"), args, 4, &result);
  }
  funcs.destroy(&instance, nullptr);
  if (object != nullptr) Browser::Release(object);
  if (set != NPERR_NO_ERROR) return ::testing::AssertionFailure() << "NPP_SetWindow failed";
  if (!answered) return ::testing::AssertionFailure() << "IsPassKey was not answered";
  return ::testing::AssertionSuccess();
}

const std::vector<std::string> kShortVisitLines = {
    "Begin init game loader.", "Init game loader success.", "Begin exit game loader.",
    "Stop game.", "Exit game loader success."};

// Each visit takes the library anew. The first visits may make the process
// take what it keeps for good (system libraries loaded once); after them
// the visits keep no TLS index, at most a few handles in all and on average
// far less heap than one of the C++ runtime's per-load pools (18,944 bytes).
TEST(PageVisits, AThousandVisitsKeepNoTlsIndexHandleOrHeapBlockAndEachLeavesItsLog) {
  const int kWarmUp = 10;
  const int kVisits = 1200;
  PluginVisit::ProcessHoldings afterWarmUp = {};
  for (int visit = 0; visit < kWarmUp + kVisits; ++visit) {
    if (visit == kWarmUp) afterWarmUp = PluginVisit::ProcessHoldings::Now();
    {
      LoadedPlugin plugin(BuiltLibrary(NPKVTPLAYER_DLL));
      ASSERT_TRUE(plugin.Started()) << "visit " << visit;
      ASSERT_TRUE(ShortVisit(plugin.Funcs())) << "visit " << visit;
    }
    ASSERT_TRUE(PluginVisit::LogHoldsOneWholeVisit(kShortVisitLines)) << "visit " << visit;
    if (visit % 100 == 0) std::printf("visit %d: %s\n", visit,
                                      PluginVisit::ProcessHoldings::Now().Describe().c_str());
  }
  const PluginVisit::ProcessHoldings atEnd = PluginVisit::ProcessHoldings::Now();
  std::printf("after warm-up: %s\nafter %d visits: %s\n", afterWarmUp.Describe().c_str(), kVisits,
              atEnd.Describe().c_str());
  EXPECT_TRUE(PluginVisit::KeepsWithin(afterWarmUp, atEnd, kVisits, 4, 64));
}

// The sample game in the product's data folder, as its installation leaves
// it.
bool InstallSampleGame(const std::string& product) {
  const std::string folder = TestFixtures::LocalAppData() + "dorvgame\\" + product + "\\";
  CreateDirectoryA((TestFixtures::LocalAppData() + "dorvgame").c_str(), nullptr);
  CreateDirectoryA(folder.c_str(), nullptr);
  return CopyFileA(BuiltLibrary(SAMPLE_GAME_DLL).c_str(), (folder + "game.dll").c_str(),
                   FALSE) != FALSE;
}

// A visit that names a product and runs the sample game from its data
// folder: every line of it stays, the next visit starts the log afresh.
TEST(PageVisits, AVisitThatRunsTheGameKeepsEveryLineAndTheNextStartsAfresh) {
  const std::string product = "visitgame";
  ASSERT_TRUE(InstallSampleGame(product));
  for (int visit = 0; visit < 2; ++visit) {
    LoadedPlugin plugin(BuiltLibrary(NPKVTPLAYER_LOOPBACK_DLL));
    ASSERT_TRUE(plugin.Started());
    Browser::SetEchoEvents(false);
    const int failures = ScriptPlayer::PlayOnNewInstance(
        plugin.Funcs(),
        "setwindow\n"
        // A listener of the visit's own: the browser's objects outlive it.
        "attach OnRunGameSuccess Visit" + std::to_string(visit) + "\n"
        "call SetProduct \"" + product + "\" 5 524288000 104857600 => true\n"
        "call RunGame \"Login=success\" => true\n"
        "expect-event OnRunGameSuccess\n"
        "pump 100\n"
        "call StopGame => true\n"
        "destroy\n");
    EXPECT_EQ(0, failures) << "visit " << visit;
    EXPECT_TRUE(PluginVisit::LogHoldsOneWholeVisit({"Begin init game loader.", "Init game loader success.",
                                  "Set product " + product + ", 5, 524288000, 104857600.",
                                  "Set product " + product + ", 5, 524288000, 104857600 success.",
                                  "Exit file system.", "Stop game.", "Begin Run game.",
                                  "Run game success.", "Stop game.", "Unload game dll.",
                                  "Begin exit game loader.", "Stop game.",
                                  "Exit game loader success."}))
        << "visit " << visit;
  }
}

// A page's call of the method with arguments of its declared types, in the
// test browser's script, expected to be refused.
std::string RefusedCall(const ScriptMethod& method) {
  std::string line = std::string("call ") + method.name;
  for (int i = 0; i < method.parameterCount; ++i) {
    switch (method.parameters[i]) {
      case ScriptType::Bool: line += " true"; break;
      case ScriptType::UInt32: line += " 5"; break;
      case ScriptType::Int32: line += " 1"; break;
      case ScriptType::WideText: line += " \"Login=success\""; break;
      default: line += " \"data.pak\""; break;
    }
  }
  return line + " => fail";
}

// The page keeps the instance's script object after NPP_Destroy and calls
// every method on it, and attaches and detaches a listener: the plug-in
// refuses each call, and after each the log is the visit's as the instance
// left it, closed, not one line more and not started afresh.
TEST(PageVisits, EveryMethodCalledOnTheKeptObjectAfterTheDestructionLeavesTheVisitsLog) {
  ASSERT_TRUE(InstallSampleGame("visitgame"));
  LoadedPlugin plugin(BuiltLibrary(NPKVTPLAYER_LOOPBACK_DLL));
  ASSERT_TRUE(plugin.Started());
  Browser::SetEchoEvents(false);
  NPP_t instance = {nullptr, nullptr};
  char mime[] = "application/npkvtplayer-plugin-kvt";
  ASSERT_EQ(NPERR_NO_ERROR,
            plugin.Funcs().newp(mime, &instance, 1, 0, nullptr, nullptr, nullptr));
  ScriptPlayer player(plugin.Funcs(), &instance);
  for (const char* line :
       {"setwindow", "attach OnRunGameSuccess Kept",
        "call SetProduct \"visitgame\" 5 524288000 104857600 => true",
        "call RunGame \"Login=success\" => true", "expect-event OnRunGameSuccess", "destroy"}) {
    player.RunLine(line);
  }
  ASSERT_EQ(0, player.Failures());
  ASSERT_TRUE(PluginVisit::LogHoldsOneWholeVisit(
      {"Begin init game loader.", "Init game loader success.",
       "Set product visitgame, 5, 524288000, 104857600 success.", "Begin Run game.",
       "Run game success.", "Begin exit game loader.", "Unload game dll.",
       "Exit game loader success."}));
  const std::vector<std::string> visit = PluginVisit::LogMessages();
  std::vector<std::string> calls;
  for (const ScriptMethod& method : kScriptMethods) calls.push_back(RefusedCall(method));
  calls.push_back("call attachEvent \"OnInit\" listener:Late => fail");
  calls.push_back("call detachEvent \"OnRunGameSuccess\" listener:Kept => fail");
  for (const std::string& call : calls) {
    const int failuresBefore = player.Failures();
    player.RunLine(call);
    EXPECT_EQ(failuresBefore, player.Failures()) << call;
    EXPECT_TRUE(PluginVisit::LogIsAsItWas(visit)) << call;
  }
  // The page lets go of the object last.
  EXPECT_EQ(0, player.Run(""));
  EXPECT_TRUE(PluginVisit::LogIsAsItWas(visit));
}

// How many threads the process has.
int ThreadCount() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  int count = 0;
  THREADENTRY32 entry;
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
  }
  CloseHandle(snapshot);
  return count;
}

// Pumps the thread's messages until done answers true, at most timeoutMs.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start >= timeoutMs) return false;
    Pump();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
  return true;
}

// Whether the modules of both files are unmapped within timeoutMs of pumping.
bool BothGoWithin(const std::string& first, const std::string& second, DWORD timeoutMs) {
  return PumpUntil(
      [&] {
        return GetModuleHandleA(first.c_str()) == nullptr &&
               GetModuleHandleA(second.c_str()) == nullptr;
      },
      timeoutMs);
}

// Visits whose page ends the instance inside an event the game raised from
// its own window, the game then running a loop of its own before it
// returns; the browser shuts the plug-in down and frees it right after. The
// game waits for its code to return and holds the library until then: after
// each visit, once the thread has pumped, the library and the game are
// unmapped, the log holds the whole visit with the game's unloading and is
// closed, and the process is back to its threads and TLS indexes.
TEST(PageVisits, VisitsThatEachLeaveAWaitingGameLetTheLibraryGoEachTime) {
  const std::string product = "visitwait";
  ASSERT_TRUE(InstallSampleGame(product));
  const std::string folder = TestFixtures::LocalAppData() + "dorvgame\\" + product + "\\";
  {
    std::ofstream settings(folder + "samplegame.ini", std::ios::trunc);
    settings << "ownwindow_fire=Own|w\nownwindow_pump_ms=20\n";
  }
  const std::string library = BuiltLibrary(NPKVTPLAYER_LOOPBACK_DLL);
  const std::string game = folder + "game.dll";
  Browser::SetEchoEvents(false);
  const int kWarmUp = 3;
  const int kVisits = 300;
  int threadsAfterWarmUp = 0;
  int freeAfterWarmUp = 0;
  for (int visit = 0; visit < kWarmUp + kVisits; ++visit) {
    if (visit == kWarmUp) {
      threadsAfterWarmUp = ThreadCount();
      freeAfterWarmUp = PluginVisit::FreeTlsIndexes();
    }
    {
      LoadedPlugin plugin(library);
      ASSERT_TRUE(plugin.Started()) << "visit " << visit;
      const int failures = ScriptPlayer::PlayOnNewInstance(
          plugin.Funcs(),
          "setwindow\n"
          "on OnGameEvent Remover" + std::to_string(visit) + " destroy\n"
          "call SetProduct \"" + product + "\" 5 524288000 104857600 => true\n"
          "call RunGame \"x\" => true\n"
          // The browser's events outlive the instance: each visit waits for
          // the destruction its own game's event brings.
          "pump 60\n");
      ASSERT_EQ(0, failures) << "visit " << visit;
    }
    ASSERT_TRUE(BothGoWithin(library, game, 5000))
        << "visit " << visit << ": the plug-in or the game stays loaded";
    std::string missing;
    const std::vector<std::string> lines = PluginVisit::LogMessages();
    ASSERT_TRUE(PluginVisit::HoldsInOrder(
        lines,
        {"Begin init game loader.", "Begin Run game.", "Run game success.",
         "Begin exit game loader.", "Exit game loader success.", "Unload game dll."},
        &missing))
        << "visit " << visit << ": " << missing;
    ASSERT_EQ(1, std::count(lines.begin(), lines.end(), "Begin init game loader."))
        << "visit " << visit;
    ASSERT_TRUE(PluginVisit::IsClosed(PluginVisit::LogPath())) << "visit " << visit;
  }
  EXPECT_TRUE(PumpUntil([&] { return ThreadCount() <= threadsAfterWarmUp; }, 5000))
      << ThreadCount() << " threads, " << threadsAfterWarmUp << " after the warm-up";
  EXPECT_EQ(freeAfterWarmUp, PluginVisit::FreeTlsIndexes());
  const std::vector<std::string> gameLog = [&] {
    std::vector<std::string> out;
    std::ifstream file(folder + "samplegame.log");
    for (std::string line; std::getline(file, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.rfind("WindowProc ", 0) != 0) out.push_back(line);
    }
    return out;
  }();
  // Every visit's game returned before it was exited and unloaded.
  int returnedThenUnloaded = 0;
  for (size_t i = 0; i + 2 < gameLog.size(); ++i) {
    if (gameLog[i] == "OwnWindow returned" && gameLog[i + 1] == "Exit" &&
        gameLog[i + 2] == "Unload") {
      ++returnedThenUnloaded;
    }
  }
  EXPECT_EQ(kWarmUp + kVisits, returnedThenUnloaded);
}

// Visits each of which runs the game, which waits after the page is left
// (its own loop is on the stack) and is then finished from the thread's
// loop: each let-go and each look takes a snapshot of the process, each
// load of the library a first one of its own. Set against as many visits
// whose game stops at once (the sample game's own C++ runtime keeps a block
// and a handle from each of its loads either way, and the browser keeps
// each event it heard, the same event in both), they keep no handle and no
// heap memory once the library has gone.
TEST(PageVisits, VisitsThatEachLeaveAWaitingGameKeepNoMoreThanVisitsThatStopTheGame) {
  const std::string product = "visitwaitheap";
  ASSERT_TRUE(InstallSampleGame(product));
  const std::string folder = TestFixtures::LocalAppData() + "dorvgame\\" + product + "\\";
  const std::string library = BuiltLibrary(NPKVTPLAYER_LOOPBACK_DLL);
  const std::string game = folder + "game.dll";
  Browser::SetEchoEvents(false);
  const int kWarmUp = 10;
  const int kVisits = 200;
  // The game raises its event from its activation, where the page stops
  // it (at once, once the activation has returned), or from inside its own
  // window's procedure, where the page leaves (the game waits).
  const char* const kSettings[] = {"activate_fire=Own|w\n",
                                   "ownwindow_fire=Own|w\nownwindow_pump_ms=20\n"};
  const char* const kAtTheEvent[] = {"call StopGame => true", "destroy"};
  PluginVisit::ProcessHoldings holdings[2][2] = {};
  for (int phase = 0; phase < 2; ++phase) {
    {
      std::ofstream settings(folder + "samplegame.ini", std::ios::trunc);
      settings << kSettings[phase];
    }
    for (int visit = 0; visit < kWarmUp + kVisits; ++visit) {
      if (visit == kWarmUp) holdings[phase][0] = PluginVisit::ProcessHoldings::Now();
      {
        LoadedPlugin plugin(library);
        ASSERT_TRUE(plugin.Started()) << "visit " << visit;
        ASSERT_EQ(0, ScriptPlayer::PlayOnNewInstance(
                         plugin.Funcs(),
                         "setwindow\n"
                         "on OnGameEvent Leaver" + std::to_string(phase) + "_" +
                             std::to_string(visit) + " " + kAtTheEvent[phase] + "\n"
                         "call SetProduct \"" + product + "\" 5 524288000 104857600 => true\n"
                         "call RunGame \"x\" => true\n"
                         "pump 60\n"))
            << "visit " << visit;
      }
      ASSERT_TRUE(BothGoWithin(library, game, 5000))
          << "visit " << visit << ": the plug-in or the game stays loaded";
    }
    holdings[phase][1] = PluginVisit::ProcessHoldings::Now();
  }
  std::printf("stopped games: %d visits from %s to %s\nwaiting games: %d visits from %s to %s\n",
              kVisits, holdings[0][0].Describe().c_str(), holdings[0][1].Describe().c_str(),
              kVisits, holdings[1][0].Describe().c_str(), holdings[1][1].Describe().c_str());
  // The waiting games' visits, less what as many stopped games' visits kept.
  PluginVisit::ProcessHoldings waitingLessStopped = holdings[1][1];
  waitingLessStopped.handles -= holdings[0][1].handles - holdings[0][0].handles;
  waitingLessStopped.heap.bytes -= holdings[0][1].heap.bytes - holdings[0][0].heap.bytes;
  waitingLessStopped.heap.blocks -= holdings[0][1].heap.blocks - holdings[0][0].heap.blocks;
  EXPECT_TRUE(PluginVisit::KeepsWithin(holdings[1][0], waitingLessStopped, kVisits, 4, 64));
}

// The game's log of the product's folder, but for the window messages and
// activations the plug-in hands it.
std::vector<std::string> GameLog(const std::string& folder) {
  std::vector<std::string> out;
  std::ifstream file(folder + "samplegame.log");
  for (std::string line; std::getline(file, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("WindowProc ", 0) != 0 && line.rfind("Activate ", 0) != 0) out.push_back(line);
  }
  return out;
}

// A game whose engine lies in a folder its publisher's games share, and
// which leaves the engine loaded when it exits, as a game does that never
// frees what it loaded. The browser frees the plug-in once the first visit
// is over, and loads it again for the next: the engine is then in the
// process before that load's first game, yet its loop is the game's, and it
// calls the game back after each round. The page is left inside that loop:
// the game is exited and freed only once the loop has returned.
TEST(PageVisits, AGameWhoseSharedEngineOutlivedTheLibrarysLastLoadGoesOnlyOnceTheEnginesLoopReturns) {
  const std::string product = "visitengine";
  ASSERT_TRUE(InstallSampleGame(product));
  const std::string root = TestFixtures::LocalAppData() + "dorvgame\\";
  const std::string folder = root + product + "\\";
  const std::string shared = root + "visitengineshared\\";
  CreateDirectoryA(shared.c_str(), nullptr);
  ASSERT_TRUE(CopyFileA(BuiltLibrary(SAMPLE_ENGINE_DLL).c_str(), (shared + "engine.dll").c_str(),
                        FALSE));
  {
    std::ofstream settings(folder + "samplegame.ini", std::ios::trunc);
    settings << "engine_pump_ms=400\nengine_keep=1\nengine_folder=..\\visitengineshared\\\n";
  }
  DeleteFileA((folder + "samplegame.log").c_str());
  Browser::SetEchoEvents(false);
  const char* const kPages[] = {
      // The engine's loop runs its course; the game stops and leaves it
      // loaded.
      "pump 700\ncall StopGame => true\ndestroy\n",
      // The page is left while the loop runs.
      "destroy-after 100\npump 900\n"};
  for (const char* page : kPages) {
    LoadedPlugin plugin(BuiltLibrary(NPKVTPLAYER_LOOPBACK_DLL));
    ASSERT_TRUE(plugin.Started());
    EXPECT_EQ(0, ScriptPlayer::PlayOnNewInstance(
                     plugin.Funcs(),
                     std::string("setwindow\n"
                                 "call SetProduct \"") + product +
                         "\" 5 524288000 104857600 => true\n"
                         "call RunGame \"x\" => true\n" + page));
  }
  const std::vector<std::string> end = {"Engine pump", "Engine pumped", "Exit", "Unload"};
  const std::vector<std::string> log = GameLog(folder);
  ASSERT_GE(log.size(), end.size());
  EXPECT_EQ(end, std::vector<std::string>(log.end() - end.size(), log.end()));
}

}  // namespace
