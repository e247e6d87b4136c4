// GameLoader against the sample game variants and a scripted file system.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Administrator.h"
#include "GameHostTestSupport.h"
#include "GameLoaderFixture.h"
#include "Registry.h"
#include "TextConversion.h"
#include <shlobj.h>
#include "GameLoader.h"
#include "HostText.h"
#include "PluginLog.h"
#include "ScriptedFileSystem.h"

using namespace GameHostTest;

namespace {

// Derived with nothing added, so the tests below get their own suite name while sharing every
// setup and teardown step of GameLoaderFixture.
class GameLoaderTest : public GameLoaderFixture {};

// Event lists are compared as whole vectors, so an extra, missing or reordered "Name(args)" entry
// fails the check.
typedef std::vector<std::string> Events;

TEST_F(GameLoaderTest, PassesEveryInitParameterToTheGame) {
  Start();
  // Thread count 7 and sizes 1000 and 2000 differ from the values NameProduct uses, so each one
  // can be traced to its own field in the sample game's call log.
  ASSERT_TRUE(loader->SetProduct(product.c_str(), 7, 1000, 2000));
  ASSERT_TRUE(InstallSampleGame(folder, "game", ""));
  // The wide run text holds a character outside ASCII, and the runParams check below expects it
  // converted to UTF-8 bytes.
  ASSERT_TRUE(loader->RunGame(L"Login=success;Account=\u00e9"));
  EXPECT_EQ(Events({"OnRunGameSuccess"}), owner.events);
  EXPECT_TRUE(loader->IsGameRunning());
  EXPECT_EQ(product, SampleParam(folder, "productName"));
  EXPECT_EQ("7", SampleParam(folder, "maxUpdateThreadCount"));
  EXPECT_EQ("1000", SampleParam(folder, "maxPackageSize"));
  EXPECT_EQ("2000", SampleParam(folder, "maxDeltaPackageSize"));
  std::string servers;
  // Builds the expected server list for i from 0 to 10. Every entry but the first gets a leading
  // comma. Entries 0 to 5 use port 9009 and entries 6 to 10 use port 80, so there are eleven
  // entries: six and then five.
  for (int i = 0; i < 11; ++i) {
    servers += std::string(i ? "," : "") + "127.0.0.1:" + (i < 6 ? "9009" : "80");
  }
  EXPECT_EQ(servers, SampleParam(folder, "updateServers"));
  EXPECT_EQ("Login=success;Account=\xc3\xa9", SampleParam(folder, "runParams"));
  // The game is given the fixture's product folder as its data folder, so ProductFolder and
  // GameLoader agree in this mode. The host module path is passed empty. The kind is 2 here, while
  // the low-folder test further down expects 1.
  EXPECT_EQ(folder, SampleParam(folder, "dataFolder"));
  EXPECT_EQ("", SampleParam(folder, "hostModulePath"));
  EXPECT_EQ("2", SampleParam(folder, "dataFolderKind"));
  EXPECT_EQ("1", SampleParam(folder, "hostFlag1"));
  EXPECT_EQ("0", SampleParam(folder, "hostFlag2"));
  EXPECT_EQ("1", SampleParam(folder, "updateEnabled"));
  EXPECT_EQ("1", SampleParam(folder, "publishVersion"));
  // RunGame releases the product's file system before the game runs, and GetFileSystem returns
  // null from then on.
  EXPECT_TRUE(files.released) << "the file system goes before the game starts";
  EXPECT_EQ(nullptr, loader->GetFileSystem());
}

// hostFlag2 and the activate flag depend on the flavour. The control flavour passes the OnTimer
// argument through, while the plug-in test below sees 0 even for an argument of true.
TEST_F(GameLoaderTest, ControlFlavourSetsHostFlag2AndPassesTheActivateFlag) {
  Start(HostFlavour::InternetExplorer);
  ASSERT_TRUE(RunVariant("game", ""));
  EXPECT_EQ("1", SampleParam(folder, "hostFlag2"));
  // Each OnTimer call drives one Activate of the running game, and the sample writes the flag it
  // received to its log.
  loader->OnTimer(true);
  loader->OnTimer(false);
  EXPECT_TRUE(SampleLogHas(folder, "Activate flag=1"));
  EXPECT_TRUE(SampleLogHas(folder, "Activate flag=0"));
}

TEST_F(GameLoaderTest, PluginFlavourAlwaysActivatesWithZero) {
  Start();
  ASSERT_TRUE(RunVariant("game", ""));
  loader->OnTimer(true);
  EXPECT_TRUE(SampleLogHas(folder, "Activate flag=0"));
  EXPECT_FALSE(SampleLogHas(folder, "Activate flag=1"));
}

// CutToInitText keeps at most 1023 units: 2000 and 1024 both become 1023, a text of exactly 1023
// stays whole, and a short text is unchanged.
TEST(InitTextTest, LongTextsAreCutTo1023Units) {
  EXPECT_EQ(1023u, CutToInitText(std::wstring(2000, L'x')).size());
  EXPECT_EQ(1023u, CutToInitText(std::wstring(1024, L'x')).size());
  EXPECT_EQ(1023u, CutToInitText(std::wstring(1023, L'x')).size());
  EXPECT_EQ(5u, CutToInitText(L"short").size());
}

TEST_F(GameLoaderTest, InitFailureReportsTheGamesCodeAndUnloads) {
  Start();
  // The ini makes the sample's init return 42. RunGame then returns false and reports that code to
  // the page once. The library is freed, as the log's Unload line shows.
  EXPECT_FALSE(RunVariant("game", "init_result=42\n"));
  EXPECT_EQ(Events({"OnRunGameFailed(42)"}), owner.events);
  EXPECT_FALSE(loader->IsGameLoaded());
  EXPECT_TRUE(SampleLogHas(folder, "Unload"));
  // The plug-in log records the failure with the error tag and the game's code.
  EXPECT_NE(std::string::npos, PluginLogText().find("<ERR>: int game failed 42."));
}

// With init left pending, the host needs the game's step entry to finish it. A library without
// that entry fails at once with code 1 instead of waiting for ticks.
TEST_F(GameLoaderTest, PendingInitWithoutStepEntryFailsWithCode1) {
  Start();
  EXPECT_FALSE(RunVariant("game_nostep", "init_pending=1\n"));
  EXPECT_EQ(Events({"OnRunGameFailed(1)"}), owner.events);
  EXPECT_FALSE(loader->IsGameLoaded());
}

// A library without the init entry is loaded and then freed again. The page hears nothing; only
// the plug-in log gets the failure, with the folder in it.
TEST_F(GameLoaderTest, LibraryWithoutInitIsUnloadedAndFailsWithoutEvent) {
  Start();
  EXPECT_FALSE(RunVariant("game_noinit", ""));
  EXPECT_TRUE(owner.events.empty());
  EXPECT_FALSE(loader->IsGameLoaded());
  EXPECT_TRUE(SampleLogHas(folder, "Unload"));
  EXPECT_NE(std::string::npos, PluginLogText().find("load game dll failed " + folder + "."));
}

// The init-only library offers no step, activate or window entry. Ticks and messages must then do
// nothing: WindowProc answers 0 and no event beyond the success is fired.
TEST_F(GameLoaderTest, InitOnlyLibraryRunsAndTicksDoNothing) {
  Start();
  ASSERT_TRUE(RunVariant("game_initonly", ""));
  EXPECT_TRUE(loader->IsGameRunning());
  loader->OnTimer();
  EXPECT_EQ(0, loader->WindowProc(nullptr, WM_KEYDOWN, 'A', 0));
  EXPECT_EQ(Events({"OnRunGameSuccess"}), owner.events);
}

// One scripted pending init: the ini's step lines, how many ticks to run, the page events expected
// in order, and whether the game should be running afterwards.
struct StepCase {
  const char* name;
  const char* ini;
  // Each case runs exactly as many ticks as it has step lines.
  int ticks;
  std::vector<std::string> events;
  bool running;
};

// Lets gtest print a failing parameter by its case name instead of its raw bytes.
void PrintTo(const StepCase& c, std::ostream* out) { *out << c.name; }

class StepTest : public GameLoaderTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(StepTest, StepsEndAsScripted) {
  const StepCase& c = GetParam();
  Start();
  // init_pending leaves the game loaded but not yet running. IsInitPending must be true before any
  // tick and false after all of them, whatever the outcome.
  ASSERT_TRUE(RunVariant("game", std::string("init_pending=1\n") + c.ini));
  EXPECT_TRUE(loader->IsInitPending());
  for (int i = 0; i < c.ticks; ++i) loader->OnTimer();
  EXPECT_EQ(c.events, owner.events);
  EXPECT_EQ(c.running, loader->IsGameRunning());
  EXPECT_EQ(c.running, loader->IsGameLoaded());
  EXPECT_FALSE(loader->IsInitPending());
}

// In the first case, step 2 has a nonzero first field yet still ends in success, because its
// second field is set. A progress of 0 fires no progress event. A failure unloads the game, so in
// every case IsGameLoaded matches IsGameRunning.
INSTANTIATE_TEST_SUITE_P(
    Scripts, StepTest,
    ::testing::Values(
        StepCase{"ErrorWithSucceededRuns", "step.1=0,0,0,0.5\nstep.2=7,1,0,1\n", 2,
                 {"OnLoadingGameProgressChanged(0.5)", "OnLoadingGameProgressChanged(1)",
                  "OnRunGameSuccess"},
                 true},
        StepCase{"AbortWithoutCodeFailsWithZero", "step.1=0,0,1,0\n", 1,
                 {"OnRunGameFailed(0)"}, false},
        StepCase{"ErrorFailsWithItsCode", "step.1=9,0,0,0.25\n", 1,
                 {"OnLoadingGameProgressChanged(0.25)", "OnRunGameFailed(9)"}, false},
        StepCase{"UnchangedProgressFiresNothing", "step.1=0,0,0,0\nstep.2=0,1,0,0\n", 2,
                 {"OnRunGameSuccess"}, true}),
    [](const ::testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

// Stop calls the game's exit entry before the library is freed, so the last two sample log lines
// must be Exit and then Unload.
TEST_F(GameLoaderTest, StopCallsExitAndUnloadsTheLibrary) {
  Start();
  ASSERT_TRUE(RunVariant("game", ""));
  loader->Stop();
  EXPECT_FALSE(loader->IsGameRunning());
  EXPECT_FALSE(loader->IsGameLoaded());
  std::vector<std::string> log = SampleLog(folder);
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ("Exit", log[log.size() - 2]);
  EXPECT_EQ("Unload", log.back());
}

// One callback script: the ini that makes Activate call back into the host, and the events the
// page should receive.
struct CallbackCase {
  const char* name;
  const char* ini;
  std::vector<std::string> events;
};

void PrintTo(const CallbackCase& c, std::ostream* out) { *out << c.name; }

class CallbackTest : public GameLoaderTest, public ::testing::WithParamInterface<CallbackCase> {};

TEST_P(CallbackTest, OnlyCallbacksWithTheCurrentContextReachThePage) {
  Start();
  ASSERT_TRUE(RunVariant("game", GetParam().ini));
  // Drops the OnRunGameSuccess recorded by RunVariant, so only what the tick's Activate raised is
  // compared.
  owner.events.clear();
  loader->OnTimer();
  EXPECT_EQ(GetParam().events, owner.events);
}

// Only the case with the right context and a host pointer reaches the page. A wrong, zero or
// null-host callback is dropped without any event, for both the fire callback and the exit
// callback.
INSTANTIATE_TEST_SUITE_P(
    Contexts, CallbackTest,
    ::testing::Values(
        CallbackCase{"Right", "activate_fire=Ev|Par\nactivate_exit=Code7\n",
                     {"OnGameEvent(Ev,Par)", "OnGameExit(Code7)"}},
        CallbackCase{"Wrong", "activate_fire=Ev|Par\nactivate_exit=C\nactivate_context=wrong\n",
                     {}},
        CallbackCase{"Zero", "activate_fire=Ev|Par\nactivate_exit=C\nactivate_context=zero\n", {}},
        CallbackCase{"NullHost", "activate_fire=Ev|Par\nactivate_exit=C\nactivate_host=null\n",
                     {}}),
    [](const ::testing::TestParamInfo<CallbackCase>& info) {
      return std::string(info.param.name);
    });

// A Stop called from the page while the game's Activate is still on the stack must not free the
// library under it. The unload happens only once the tick returns.
TEST_F(GameLoaderTest, StopFromAGameEventWaitsUntilTheGameReturns) {
  Start();
  ASSERT_TRUE(RunVariant("game", "activate_fire=Quit|now\n"));
  bool loadedInsideEvent = false;
  owner.listener = [&](const std::string& name) {
    if (name != "OnGameEvent") return;
    loader->Stop();
    loadedInsideEvent = loader->IsGameLoaded();
  };
  loader->OnTimer();
  // The value is taken inside the listener, so true here shows the unload was deferred rather than
  // skipped.
  EXPECT_TRUE(loadedInsideEvent) << "the library stays while its code is on the stack";
  EXPECT_FALSE(loader->IsGameLoaded());
  EXPECT_FALSE(loader->IsGameRunning());
  // The final Unload line shows the deferred stop completed after the game returned.
  EXPECT_EQ("Unload", SampleLog(folder).back());
}

// SetProduct from inside OnGameExit answers true at once, but the game keeps running until
// Activate returns. Afterwards the game is unloaded, the new name holds, and the new product has a
// file system.
TEST_F(GameLoaderTest, SetProductFromGameExitRunsAfterTheGameReturns) {
  Start();
  ASSERT_TRUE(RunVariant("game", "activate_exit=bye\n"));
  std::string other = product + "_next";
  bool stillRunningInside = false;
  owner.listener = [&](const std::string& name) {
    if (name != "OnGameExit") return;
    EXPECT_TRUE(loader->SetProduct(other.c_str(), 5, 1, 1));
    stillRunningInside = loader->IsGameRunning();
  };
  loader->OnTimer();
  EXPECT_TRUE(stillRunningInside);
  EXPECT_FALSE(loader->IsGameLoaded());
  EXPECT_EQ(other, loader->GetProductName());
  EXPECT_NE(nullptr, loader->GetFileSystem());
}

// The ini makes the sample fire an event when it sees message 1025, which is WM_USER + 1 with
// WM_USER at 0x400, and return 5 from its window entry.
TEST_F(GameLoaderTest, RunGameFromAWindowMessageEventIsDeferred) {
  Start();
  ASSERT_TRUE(RunVariant("game", "windowproc_fire_on=1025\nwindowproc_result=5\nactivate_fire=Again|now\nactivate_times=0\n"));
  int runs = 0;
  owner.listener = [&](const std::string& name) {
    if (name == "OnGameEvent") {
      // RunGame inside the message's event answers true but starts nothing yet, so the count stays
      // 0 until WindowProc returns.
      EXPECT_TRUE(loader->RunGame(L"again"));
    }
    if (name == "OnRunGameSuccess") ++runs;
  };
  EXPECT_EQ(5, loader->WindowProc(nullptr, WM_USER + 1, 0, 0));
  // Exactly one success after the message means the deferred run happened once, and not during the
  // event.
  EXPECT_EQ(1, runs) << "the game started again after the message returned";
  EXPECT_TRUE(loader->IsGameRunning());
}

// Exit from inside an event ends the session only after Activate returns. The module stays mapped
// inside the listener, and the log order Callback fire, Exit, Unload shows that the game's exit
// entry ran after the callback.
TEST_F(GameLoaderTest, ExitFromInsideAGameEventStopsTheGameOnceItHasReturned) {
  Start();
  ASSERT_TRUE(RunVariant("game", "activate_fire=Close|now\n"));
  const std::string path = folder + "game.dll";
  bool mappedInside = false;
  owner.listener = [&](const std::string& name) {
    if (name != "OnGameEvent") return;
    loader->Exit();
    mappedInside = GetModuleHandleA(path.c_str()) != nullptr;
  };
  loader->OnTimer();
  EXPECT_FALSE(loader->IsInitialized());
  EXPECT_FALSE(loader->IsGameLoaded());
  EXPECT_TRUE(mappedInside) << "the code that raised the event is still running";
  EXPECT_EQ(nullptr, GetModuleHandleA(path.c_str()));
  std::vector<std::string> log = SampleLog(folder);
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ("Exit", log[log.size() - 2]) << "called once Activate had returned";
  EXPECT_EQ("Unload", log.back());
  EXPECT_EQ("Callback fire", log[log.size() - 3]);
}

// No product has been named, so the host has no data folder. A game.dll placed in the program
// folder, which is also made the current directory, must still not be loaded through the search
// path.
TEST_F(GameLoaderTest, RunGameWithoutProductLoadsNothingFromTheSearchPath) {
  std::string programFolder = ProgramFolder();
  char current[MAX_PATH];
  // Saved so the current directory can be restored right after the RunGame call, before the other
  // checks.
  GetCurrentDirectoryA(MAX_PATH, current);
  ASSERT_TRUE(InstallSampleGame(programFolder, "game", ""));
  ASSERT_TRUE(SetCurrentDirectoryA(programFolder.c_str()));
  Start();
  EXPECT_FALSE(loader->RunGame(L"x"));
  SetCurrentDirectoryA(current);
  EXPECT_TRUE(owner.events.empty());
  EXPECT_FALSE(loader->IsGameLoaded());
  EXPECT_FALSE(SampleLogHas(programFolder, "Load"));
  // The folder in the failure line is empty, so the text reads "failed" followed by a space and
  // then the full stop.
  EXPECT_NE(std::string::npos, PluginLogText().find("<ERR>: load game dll failed ."));
  DeleteFileA((programFolder + "game.dll").c_str());
}

// Both the program folder and the product folder hold a game.dll. Only the product's copy is
// loaded, as only its log has an Init line.
TEST_F(GameLoaderTest, AfterSetProductTheProductsGameRuns) {
  std::string programFolder = ProgramFolder();
  ASSERT_TRUE(InstallSampleGame(programFolder, "game", ""));
  Start();
  ASSERT_TRUE(RunVariant("game", ""));
  EXPECT_TRUE(SampleLogHas(folder, "Init"));
  EXPECT_FALSE(SampleLogHas(programFolder, "Load"));
  loader->Stop();
  // The program folder belongs to the whole test program, so its copy is deleted here; the
  // fixture's TearDown removes only the product folder.
  DeleteFileA((programFolder + "game.dll").c_str());
}

// Each refused name must leave the earlier product's name and its file system untouched, not
// merely make SetProduct return false.
TEST_F(GameLoaderTest, RefusesProductNamesThatAreNoPlainFolderName) {
  Start();
  ASSERT_TRUE(NameProduct());
  const char* bad[] = {"", "a\\b", "a/b", "c:x", "a\x01z", "..", "..\\..\\Downloads", "kvtplayer",
                       "KvtPlayer", "tab\there", "Vel\xFFmor"};
  for (const char* name : bad) {
    EXPECT_FALSE(loader->SetProduct(name, 5, 1, 1)) << name;
    EXPECT_EQ(product, loader->GetProductName()) << name;
    EXPECT_FALSE(files.released) << "the old product stays: " << name;
  }
  // A null name is refused as well.
  EXPECT_FALSE(loader->SetProduct(nullptr, 5, 1, 1));
}

// Naming the product already in use keeps the same file system object and ignores the new thread
// count: 9 is asked for, and 5 stays.
TEST_F(GameLoaderTest, TheSameProductTwiceChangesNothing) {
  Start();
  ASSERT_TRUE(NameProduct());
  FileSystem::IFileSystem* first = loader->GetFileSystem();
  ASSERT_TRUE(NameProduct(9));
  EXPECT_EQ(first, loader->GetFileSystem());
  EXPECT_FALSE(files.released);
  EXPECT_EQ(5u, loader->GetMaxUpdateThreadCount());
}

// The thread count is clamped. 0xFFFFFFFF becomes 64, both in the host and in the parameters given
// to the file system, and 0 becomes 1.
TEST_F(GameLoaderTest, ThreadCountIsHeldWithinOneTo64) {
  Start();
  ASSERT_TRUE(NameProduct(0xFFFFFFFFu));
  EXPECT_EQ(64u, loader->GetMaxUpdateThreadCount());
  EXPECT_EQ(64u, files.params.updateThreadCount);
  loader->Stop();
  ASSERT_TRUE(loader->SetProduct((product + "b").c_str(), 0, 1, 1));
  EXPECT_EQ(1u, loader->GetMaxUpdateThreadCount());
  // SetProduct created this second product's folder, which is not the fixture's, so it is removed
  // here.
  RemoveFolder(ProductFolder(product + "b"));
}

// Apart from the product name, the data folder and the thread count, every parameter handed to the
// file system is compared with a fixed constant.
TEST_F(GameLoaderTest, FileSystemGetsTheBuiltInParameters) {
  Start();
  ASSERT_TRUE(NameProduct());
  EXPECT_EQ(60u, files.params.size);
  EXPECT_EQ(1u, files.params.version);
  EXPECT_EQ(product, files.productName);
  EXPECT_EQ(folder, files.dataFolder);
  EXPECT_EQ("data.pak", files.packagePath);
  // This is the same server list that is passed to the game: eleven hosts, with indices 0 to 5 on
  // port 9009 and 6 to 10 on port 80.
  ASSERT_EQ(11u, files.serverHosts.size());
  for (size_t i = 0; i < 11; ++i) {
    EXPECT_EQ("127.0.0.1", files.serverHosts[i]);
    EXPECT_EQ(i < 6 ? 9009u : 80u, files.serverPorts[i]);
  }
  EXPECT_EQ("default", files.updateGroupName);
  EXPECT_EQ(1, files.updateGroupFifo);
  EXPECT_EQ(5242880u, files.params.downloadBufferStep);
  EXPECT_EQ(1, files.params.updateMode);
  EXPECT_EQ(0, files.params.reserveFirstDownloader);
  EXPECT_EQ(0, files.params.idleUpdateEnabled);
  EXPECT_EQ(1, files.params.skipHeadRequest);
}

TEST_F(GameLoaderTest, InstallFolderFromTheRegistryNamesTheExtraPackage) {
  std::wstring key = L"software\\dorvgame\\path";
  std::wstring value = AnsiToWide(product);
  ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, key.c_str(), value.c_str(), L"C:\\Games\\Velmor"));
  Start();
  ASSERT_TRUE(NameProduct());
  EXPECT_EQ("C:\\Games\\Velmor\\data.pak", files.packagePath);
  HKEY path = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_SET_VALUE, &path));
  // Only the value is deleted and the key stays, so values of other product names are left alone.
  RegDeleteValueW(path, value.c_str());
  RegCloseKey(path);
}

// With an administrator answer of 0 and the control flavour, the data folder moves below the
// Internet cache's Low folder, and the game is given kind 1 instead of 2.
TEST_F(GameLoaderTest, ControlOfANonAdministratorUsesTheLowFolder) {
  SetAdministratorAnswerForTesting(0);
  Start(HostFlavour::InternetExplorer);
  ASSERT_TRUE(NameProduct());
  char cache[MAX_PATH] = {};
  SHGetSpecialFolderPathA(nullptr, cache, CSIDL_INTERNET_CACHE, TRUE);
  std::string low = std::string(cache) + "\\Low\\dorvgame\\" + product + "\\";
  EXPECT_EQ(low, loader->GetDataFolder());
  ASSERT_TRUE(InstallSampleGame(low, "game", ""));
  ASSERT_TRUE(loader->RunGame(L""));
  EXPECT_EQ("1", SampleParam(low, "dataFolderKind"));
  // The loader is destroyed before its low folder is removed, because the game.dll it loaded lives
  // in that folder.
  loader.reset();
  RemoveFolder(low);
  // Restores -1, the same value that LowLog's TearDown sets.
  SetAdministratorAnswerForTesting(-1);
}

// Where the log goes when its file cannot be made below the local
// application-data folder (as in a browser of low integrity): the control of
// a user who is not an administrator writes below the Internet cache's "Low"
// folder from its next line on; anyone else writes no log.
struct LowLogCase {
  // The case name, the host flavour, the administrator answer to force, and whether a log file is
  // expected below Low.
  const char* name;
  HostFlavour flavour;
  int administrator;
  bool lowLog;
};

void PrintTo(const LowLogCase& c, std::ostream* out) { *out << c.name; }

class LowLog : public GameLoaderFixture, public ::testing::WithParamInterface<LowLogCase> {
 protected:
  // Destroys the loader first, then resets the administrator answer and removes the folders this
  // test creates, and only then runs the fixture's own TearDown.
  void TearDown() override {
    loader.reset();
    SetAdministratorAnswerForTesting(-1);
    RemoveFolder(PrivateLocalAppData() + "\\dorvgame");
    RemoveFolder(PrivateInternetCache() + "\\Low");
    GameLoaderFixture::TearDown();
  }
};

TEST_P(LowLog, GoesBelowLowOnlyForAControlOfAUserWhoIsNoAdministrator) {
  const LowLogCase& c = GetParam();
  // A folder where the local log file would be made: it cannot be opened.
  const std::string local = PrivateLocalAppData() + "\\dorvgame";
  // The last path is created as a folder with the log file's own name, so opening that file fails
  // and the host must write elsewhere.
  for (const std::string& folder :
       {local, local + "\\kvtplayer", local + "\\kvtplayer\\kvtplayer.log"}) {
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr)) << folder;
  }
  SetAdministratorAnswerForTesting(c.administrator);
  Start(c.flavour);
  // This line comes after Init, so in the low case it must land in the low file.
  loader->Log(0, "after init %s", product.c_str());
  std::string text;
  const bool written =
      ReadFile(PrivateInternetCache() + "\\Low\\dorvgame\\kvtplayer\\kvtplayer.log", &text);
  // A successful read is the proof of where the log went; in the other two cases no file may exist
  // there.
  EXPECT_EQ(c.lowLog, written);
  if (!c.lowLog) return;
  // The first line was tried below the local folder, before the host knew
  // it serves the control.
  EXPECT_EQ(std::string::npos, text.find("Begin init game loader."));
  EXPECT_NE(std::string::npos, text.find("<INF>: Init game loader success.\r\n"));
  EXPECT_NE(std::string::npos, text.find("<INF>: after init " + product + "\r\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, LowLog,
    ::testing::Values(
        LowLogCase{"ControlOfAUser", HostFlavour::InternetExplorer, 0, true},
        LowLogCase{"ControlOfAnAdministrator", HostFlavour::InternetExplorer, 1, false},
        LowLogCase{"PluginOfAUser", HostFlavour::Netscape, 0, false}),
    [](const ::testing::TestParamInfo<LowLogCase>& info) { return std::string(info.param.name); });

// The plug-in flavour keeps the fixture's local product folder even when the administrator answer
// is 0.
TEST_F(GameLoaderTest, PluginKeepsTheLocalFolderForANonAdministrator) {
  SetAdministratorAnswerForTesting(0);
  Start(HostFlavour::Netscape);
  ASSERT_TRUE(NameProduct());
  EXPECT_EQ(folder, loader->GetDataFolder());
  SetAdministratorAnswerForTesting(-1);
}

// The first tick reports only the update state and readiness. The task count and the finished file
// names wait for the next tick, where "a;b;" splits into two names and the trailing separator adds
// none.
TEST_F(GameLoaderTest, TickReportsStateAndReadinessFirst) {
  Start();
  ASSERT_TRUE(NameProduct());
  files.updateState = 5;
  files.ready = true;
  files.taskCount = 3;
  files.lists[0] = "a;b;";
  loader->OnTimer();
  EXPECT_EQ(Events({"OnUpdateStateChanged(ReadyForUpdate)", "OnReadyForUpdate"}), owner.events);
  owner.events.clear();
  loader->OnTimer();
  EXPECT_EQ(Events({"OnUpdateTaskCountChanged(3)", "OnUpdateFileSuccess(a)",
                    "OnUpdateFileSuccess(b)"}),
            owner.events);
}

TEST_F(GameLoaderTest, ReadinessThatArrivesAfterTheStateWasReadWaitsForThatState) {
  Start();
  ASSERT_TRUE(NameProduct());
  files.updateState = 3;
  // Runs once, right after the first tick reads the state, and then clears itself. That tick
  // reports only the old state, and readiness follows the new state on the next tick.
  files.afterStateRead = [&] {
    files.updateState = 5;
    files.ready = true;
    files.afterStateRead = nullptr;
  };
  loader->OnTimer();
  EXPECT_EQ(Events({"OnUpdateStateChanged(UpdatingResourceGroupConfig)"}), owner.events);
  loader->OnTimer();
  EXPECT_EQ(Events({"OnUpdateStateChanged(UpdatingResourceGroupConfig)",
                    "OnUpdateStateChanged(ReadyForUpdate)", "OnReadyForUpdate"}),
            owner.events);
}

// A thread count of 3 limits the worker slots read to indices 0 to 2, so slot 3 is ignored. The
// expected speed of 1.5 equals 1.0 plus 0.5 from the two slots in range, and slot 3's 9.0 adds
// nothing.
TEST_F(GameLoaderTest, TickReportsInTheOrderOfTheEventTable) {
  Start();
  ASSERT_TRUE(NameProduct(3));
  files.updateState = 5;
  files.ready = true;
  loader->OnTimer();
  owner.events.clear();
  files.updateState = 6;
  files.taskCount = 2;
  files.workers[0] = WorkerInfo{"x", 4, 1, 1.0f};
  files.workers[2] = WorkerInfo{"y", 4, 2, 0.5f};
  files.workers[3] = WorkerInfo{"beyond", 4, 4, 9.0f};  // past the thread count
  files.lists[0] = "f1";
  files.lists[1] = "f2";
  // Lists 0 to 3 reach the page as file success, file failed, group success and group failed, in
  // that order.
  files.lists[2] = "g1";
  files.lists[3] = "g2";
  loader->OnTimer();
  EXPECT_EQ(Events({"OnUpdateStateChanged(Error)", "OnUpdateTaskCountChanged(2)",
                    "OnUpdateProgressChanged(0.5)", "OnUpdateSpeedChanged(1.5)",
                    "OnUpdateFileSuccess(f1)", "OnUpdateFileFailed(f2)",
                    "OnUpdateResourceGroupSuccess(g1)", "OnUpdateResourceGroupFailed(g2)"}),
            owner.events);
  // One update-info query is made for each worker slot within the thread count of 3.
  EXPECT_EQ(3, files.getUpdateInfoCalls);
}

// A state without a name of its own, negative ones too (compared unsigned),
// reaches the page as "Unknown" and the log as its number.
TEST_F(GameLoaderTest, StatesWithoutANameAreUnknown) {
  Start();
  ASSERT_TRUE(NameProduct());
  // Values 7, -1 and INT32_MIN have no name; when compared unsigned, the two negative ones are
  // large values. Each value differs from the one before, so every pass fires a state change.
  for (int32_t state : {7, -1, INT32_MIN, 6}) {
    owner.events.clear();
    files.updateState = state;
    loader->OnTimer();
    const std::string name = state == 6 ? "Error" : "Unknown";
    EXPECT_EQ(Events({"OnUpdateStateChanged(" + name + ")"}), owner.events) << state;
    // The log keeps the signed number, so -1 is written as -1.
    EXPECT_NE(std::string::npos,
              PluginLogText().find("Update state changed " + std::to_string(state) + ".\r\n"))
        << state;
  }
}

TEST_F(GameLoaderTest, EmptyPiecesOfATakenOffListLoseNoName) {
  Start();
  ASSERT_TRUE(NameProduct());
  files.ready = true;
  // Readiness is reported on this first tick and then cleared from the events, so only the second
  // tick's list is compared.
  loader->OnTimer();
  owner.events.clear();
  // Leading, doubled and trailing separators give empty pieces, which fire nothing, while a and b
  // still come through.
  files.lists[0] = ";a;;b;";
  loader->OnTimer();
  EXPECT_EQ(Events({"OnUpdateFileSuccess(a)", "OnUpdateFileSuccess(b)"}), owner.events);
}

// Three ticks with ready set the whole time yield a single OnReadyForUpdate.
TEST_F(GameLoaderTest, ReadyFiresOncePerProduct) {
  Start();
  ASSERT_TRUE(NameProduct());
  files.ready = true;
  loader->OnTimer();
  loader->OnTimer();
  loader->OnTimer();
  int ready = 0;
  for (const std::string& event : owner.events) ready += event == "OnReadyForUpdate";
  EXPECT_EQ(1, ready);
}

TEST_F(GameLoaderTest, ListenerThatEndsTheProductMidTickStopsTheTick) {
  Start();
  ASSERT_TRUE(NameProduct());
  files.ready = true;
  loader->OnTimer();
  owner.events.clear();
  files.taskCount = 1;
  files.lists[0] = "a";
  owner.listener = [&](const std::string& name) {
    // RunGame from the task-count event releases the product's file system mid-tick. The tick must
    // then end, so the success event for a is never fired.
    if (name == "OnUpdateTaskCountChanged") loader->RunGame(L"");
  };
  loader->OnTimer();
  EXPECT_EQ(Events({"OnUpdateTaskCountChanged(1)"}), owner.events);
  EXPECT_EQ(nullptr, loader->GetFileSystem());
}

// 4092 characters fit, while 4093 are refused and not written at all, rather than cut.
TEST_F(GameLoaderTest, LogKeepsLinesOfUpTo4092Characters) {
  Start();
  EXPECT_TRUE(loader->Log(0, "%s", std::string(4092, 'q').c_str()));
  EXPECT_FALSE(loader->Log(0, "%s", std::string(4093, 'r').c_str()));
  // Level 3 is refused. Levels 0, 1 and 2 carry the INF, WAR and ERR tags, as the two-host test
  // checks.
  EXPECT_FALSE(loader->Log(3, "no such level"));
  std::string text = PluginLogText();
  EXPECT_NE(std::string::npos, text.find(std::string(4092, 'q') + "\r\n"));
  EXPECT_EQ(std::string::npos, text.find(std::string(4093, 'r')));
}

TEST_F(GameLoaderTest, TwoHostsShareOneLogFile) {
  Start();
  GameLoader second(HostFlavour::Netscape);
  RecordingOwner otherOwner;
  ASSERT_TRUE(second.Init(&otherOwner, nullptr, nullptr));
  loader->Log(0, "first host %s", product.c_str());
  second.Log(1, "second host %s", product.c_str());
  // The second host's Exit must not close the shared file while the first host still uses it, so
  // the line written after it still appears.
  second.Exit();
  loader->Log(2, "after exit %s", product.c_str());
  std::string text = PluginLogText();
  EXPECT_NE(std::string::npos, text.find("<INF>: first host " + product + "\r\n"));
  EXPECT_NE(std::string::npos, text.find("<WAR>: second host " + product + "\r\n"));
  EXPECT_NE(std::string::npos, text.find("<ERR>: after exit " + product + "\r\n"));
}

// Exit releases the file system, leaves the host uninitialised, and logs both steps.
TEST_F(GameLoaderTest, ExitStopsTheGameAndReleasesTheFileSystem) {
  Start();
  ASSERT_TRUE(NameProduct());
  loader->Exit();
  EXPECT_TRUE(files.released);
  EXPECT_FALSE(loader->IsInitialized());
  std::string text = PluginLogText();
  EXPECT_NE(std::string::npos, text.find("Exit file system."));
  EXPECT_NE(std::string::npos, text.find("Exit game loader success."));
}

// Without Init, SetProduct, RunGame and OnTimer all do nothing: no file system is created, no game
// is loaded and no event fires.
TEST_F(GameLoaderTest, AHostThatIsNotInitialisedCreatesNothing) {
  loader.reset(new GameLoader(HostFlavour::Netscape));
  ASSERT_TRUE(InstallSampleGame(folder, "game", ""));
  EXPECT_FALSE(NameProduct());
  EXPECT_EQ(nullptr, loader->GetFileSystem());
  EXPECT_TRUE(files.productName.empty()) << "no file system was created";
  EXPECT_FALSE(loader->RunGame(L""));
  EXPECT_FALSE(loader->IsGameLoaded());
  EXPECT_FALSE(SampleLogHas(folder, "Load"));
  loader->OnTimer();
  EXPECT_TRUE(owner.events.empty());
}

TEST_F(GameLoaderTest, AfterExitTheHostCreatesNothingEither) {
  Start();
  ASSERT_TRUE(NameProduct());
  loader->Exit();
  // Clears what the first product recorded, so a name that is still empty afterwards shows no new
  // file system was made.
  files.productName.clear();
  EXPECT_FALSE(loader->SetProduct((product + "b").c_str(), 5, 1, 1));
  EXPECT_TRUE(files.productName.empty());
  ASSERT_TRUE(InstallSampleGame(folder, "game", ""));
  EXPECT_FALSE(loader->RunGame(L""));
  EXPECT_FALSE(SampleLogHas(folder, "Load"));
}

// Destruction alone, with no Exit, must release the file system and, when a game is running, call
// its exit entry and unload the library.
TEST_F(GameLoaderTest, DestroyingTheHostReleasesTheFileSystemAndUnloadsTheGame) {
  Start();
  ASSERT_TRUE(NameProduct());
  loader.reset();
  EXPECT_TRUE(files.released);
  Start();
  ASSERT_TRUE(RunVariant("game", ""));
  loader.reset();
  EXPECT_EQ(nullptr, GetModuleHandleA((folder + "game.dll").c_str()));
  std::vector<std::string> log = SampleLog(folder);
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ("Exit", log[log.size() - 2]);
  EXPECT_EQ("Unload", log.back());
}

TEST_F(GameLoaderTest, TheLogStartsAfreshOnceEveryHostHasClosedIt) {
  Start();
  loader->Log(0, "before %s", product.c_str());
  // Exit of the only host closes the log, and the next host's Init starts a new file, so the
  // earlier line is gone.
  loader->Exit();
  GameLoader second(HostFlavour::Netscape);
  ASSERT_TRUE(second.Init(&owner, nullptr, nullptr));
  second.Log(0, "after %s", product.c_str());
  std::string text = PluginLogText();
  EXPECT_EQ(std::string::npos, text.find("before " + product));
  // The first tag must sit at an offset equal to the length of the timestamp pattern, 19, so
  // nothing comes before the second host's first line.
  EXPECT_NE(std::string::npos, text.find("after " + product));
  // The new file's first line is the second host's first.
  EXPECT_EQ(std::string("0000/00/00-00:00:00").size(), text.find("<INF>: Begin init game loader."));
}

// What a host may still be asked to do once its session is over: by the
// page through the script methods, by its window's messages and timer, by
// the file system's threads through its log sink.
struct AfterSessionCase {
  const char* name;
  // An act that uses the ended host, or the log sink the file system was given.
  void (*act)(GameLoader& loader, FileSystem::ILogSystem* sink);
};

void PrintTo(const AfterSessionCase& c, std::ostream* out) { *out << c.name; }

// Exit is listed as well: a second Exit must also write nothing.
const AfterSessionCase kAfterSession[] = {
    {"Log", [](GameLoader& l, FileSystem::ILogSystem*) { l.Log(0, "late line"); }},
    {"SetProduct", [](GameLoader& l, FileSystem::ILogSystem*) { l.SetProduct("late", 5, 1, 1); }},
    {"RunGame", [](GameLoader& l, FileSystem::ILogSystem*) { l.RunGame(L""); }},
    {"Stop", [](GameLoader& l, FileSystem::ILogSystem*) { l.Stop(); }},
    {"OnTimer", [](GameLoader& l, FileSystem::ILogSystem*) { l.OnTimer(); }},
    {"WindowProc",
     [](GameLoader& l, FileSystem::ILogSystem*) { l.WindowProc(nullptr, WM_TIMER, 1, 0); }},
    {"FileSystemThreadLine",
     [](GameLoader&, FileSystem::ILogSystem* sink) { sink->Log(2, "late file system line"); }},
    {"Exit", [](GameLoader& l, FileSystem::ILogSystem*) { l.Exit(); }},
};

class AfterSession : public GameLoaderFixture,
                     public ::testing::WithParamInterface<AfterSessionCase> {};

// Once its session is over a host writes nothing: the log it left stays as it
// is and closed, where a line would have started it afresh.
TEST_P(AfterSession, TheHostWritesNothingAndTheSessionsLogStays) {
  Start();
  ASSERT_TRUE(NameProduct());
  // The sink the file system received at SetProduct is kept, so a late line from a file system
  // thread can be replayed after Exit.
  FileSystem::ILogSystem* sink = files.params.logSystem;
  ASSERT_NE(nullptr, sink);
  loader->Exit();
  const std::string session = PluginLogText();
  ASSERT_NE(std::string::npos, session.find("Exit game loader success.\r\n"));
  // Runs the late act; comparing the whole text afterwards catches any line it added.
  GetParam().act(*loader, sink);
  EXPECT_EQ(session, PluginLogText());
  // An empty path means no log is open, so the act did not reopen the file.
  EXPECT_EQ("", PluginLog::CurrentPath()) << "the log is open again";
}

// The same while another host keeps the shared log open: the ended host's
// lines do not land in the other session.
TEST_P(AfterSession, TheHostWritesNothingIntoTheLogAnotherHostKeepsOpen) {
  Start();
  ASSERT_TRUE(NameProduct());
  FileSystem::ILogSystem* sink = files.params.logSystem;
  GameLoader second(HostFlavour::Netscape);
  RecordingOwner otherOwner;
  ASSERT_TRUE(second.Init(&otherOwner, nullptr, nullptr));
  // The first host exits while the second still holds the log, so the file stays open and a late
  // line would land in it.
  loader->Exit();
  const std::string shared = PluginLogText();
  GetParam().act(*loader, sink);
  EXPECT_EQ(shared, PluginLogText());
  // Releases the second host's hold, so no log stays open after this test.
  second.Exit();
}

// Each act runs under both tests and is named after its case.
INSTANTIATE_TEST_SUITE_P(Acts, AfterSession, ::testing::ValuesIn(kAfterSession),
                         [](const ::testing::TestParamInfo<AfterSessionCase>& info) {
                           return std::string(info.param.name);
                         });

// An owner whose first line of a session comes before the host's own (the
// control's, when it is sited) holds the log first: its line opens the file
// and stays. A hold that no Init follows ends with Exit.
TEST_F(GameLoaderTest, AHoldTakenBeforeInitKeepsTheOwnersFirstLine) {
  loader.reset(new GameLoader(HostFlavour::InternetExplorer));
  // Before HoldLog and Init nothing holds the log, so this line is refused and never written.
  EXPECT_FALSE(loader->Log(0, "not held %s", product.c_str()));
  // HoldLog lets the owner's line open the file before Init, and Init then writes its own lines
  // after it.
  loader->HoldLog();
  EXPECT_TRUE(loader->Log(0, "owner first %s", product.c_str()));
  ASSERT_TRUE(loader->Init(&owner, GetModuleHandleW(nullptr), nullptr));
  std::string text = PluginLogText();
  EXPECT_EQ(std::string::npos, text.find("not held"));
  EXPECT_EQ(std::string("0000/00/00-00:00:00").size(), text.find("<INF>: owner first " + product));
  EXPECT_NE(std::string::npos, text.find("Begin init game loader."));
  loader->Exit();
  loader.reset(new GameLoader(HostFlavour::InternetExplorer));
  // A hold with no Init after it. Exit ends it, closing the log, and later lines are refused.
  loader->HoldLog();
  loader->Exit();
  EXPECT_EQ("", PluginLog::CurrentPath());
  EXPECT_FALSE(loader->Log(0, "after the hold %s", product.c_str()));
  EXPECT_EQ(std::string::npos, PluginLogText().find("after the hold"));
}

// The file is opened only by a line written while some host holds the log.
TEST(PluginLogTest, ALineWhileNobodyHoldsTheLogIsDroppedAndOpensNothing) {
  UsePrivateLogFolder();
  const std::string before = PluginLogText();
  // Nothing holds the log, so Write returns false, no path is opened and the file keeps its
  // earlier text.
  EXPECT_FALSE(PluginLog::Write(0, "nobody holds the log", false));
  EXPECT_EQ("", PluginLog::CurrentPath());
  EXPECT_EQ(before, PluginLogText());
  // AddUser takes a hold, so the next Write opens the file. ReleaseUser drops the only hold and
  // closes the file again.
  PluginLog::AddUser();
  EXPECT_TRUE(PluginLog::Write(0, "held", false));
  EXPECT_NE("", PluginLog::CurrentPath());
  PluginLog::ReleaseUser();
  EXPECT_EQ("", PluginLog::CurrentPath());
  EXPECT_NE(std::string::npos, PluginLogText().find("<INF>: held\r\n"));
}

// Calls made during a game event run only after the game returns, but each one answers at once
// what can be judged then: the name check, and whether the current product's game.dll is present.
TEST_F(GameLoaderTest, CallsMadeInsideTheGameAnswerWhatCanBeForeseen) {
  Start();
  ASSERT_TRUE(RunVariant("game", "activate_fire=Ev|x\n"));
  const std::string other = product + "_other";
  std::vector<bool> answers;
  owner.listener = [&](const std::string& name) {
    if (name != "OnGameEvent") return;
    answers.push_back(loader->SetProduct("a\\b", 5, 1, 1));  // a refused name
    answers.push_back(loader->RunGame(L""));                 // game.dll is there
    answers.push_back(loader->SetProduct(other.c_str(), 5, 1, 1));
    // Judged against the product named just before, not the one still running, so the queued calls
    // are weighed in their order.
    answers.push_back(loader->RunGame(L""));  // the other product has no game.dll
  };
  loader->OnTimer();
  EXPECT_EQ((std::vector<bool>{false, true, true, false}), answers);
  // The calls still ran, in order, once the game had returned.
  EXPECT_EQ(other, loader->GetProductName());
  // The queued RunGame after the product change found no game, so none remains loaded.
  EXPECT_FALSE(loader->IsGameLoaded());
  // SetProduct created this folder, and the fixture removes only its own.
  RemoveFolder(ProductFolder(other));
}

}  // namespace
