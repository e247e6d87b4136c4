/*
 * Tests for GameLoader that wire it to a LoaderRig of recording fakes, call Init and ShowLoader,
 * then call Tick and check what the fakes recorded. They cover login through the page's script
 * answer or a command-line marker, loading the game through its scripted init steps, reading run
 * parameters, dispatch reports and log passthrough. Wire must come before Init, because Init
 * already uses the attached ports, for example to navigate the login page.
 */
#include <gtest/gtest.h>

#include "LoaderFakes.h"

namespace LoaderTests {
namespace {

// The leading character comes before the Login marker, and the tests expect it dropped.
// ServerAddress gives the dispatch URL host and port; Account and ServerIndex give the ac= and in=
// fields of every report body.
const wchar_t kLoginAnswer[] =
    L"xLogin=success;ServerAddress=127.0.0.1:8123;Account=player1;ServerIndex=4";
// The type 80 report body for this answer: player1 comes from Account=player1 and 4 from
// ServerIndex=4.
const char kLoggedInBody80[] = "ac=player1&in=4&type=80";

class GameLoaderTest : public testing::Test {
 protected:
  // With update off, the first phase is login. The page answers only from its third script call
  // on, so the first two polls get empty text and the loader must keep waiting.
  void SetUp() override {
    rig.settings.updateEnabled = false;
    rig.browser.answer = kLoginAnswer;
    rig.browser.answerFromCall = 3;
  }
  // Both Init flags are false here, so the first navigation is the plain login URL.
  void Start(const wchar_t* commandLine = L"") {
    rig.Wire();
    ASSERT_TRUE(rig.loader.Init(commandLine, false, false));
    rig.loader.ShowLoader();
  }
  LoaderRig rig;
};

TEST_F(GameLoaderTest, LoginThenGameWithStepsEndsTheLoadingPhase) {
  Start();
  EXPECT_TRUE(rig.view.mainSkin);
  ASSERT_EQ(1u, rig.browser.navigated.size());
  EXPECT_EQ(L"http://127.0.0.1/login", rig.browser.navigated[0]);
  // TickUntil stops after 100 passes, so a failure here means loading never ended.
  ASSERT_TRUE(rig.TickUntil([&] { return !rig.loader.loading(); }));
  EXPECT_TRUE(rig.loader.gameReady());
  EXPECT_TRUE(rig.game.running);
  EXPECT_EQ(L"getRunGameParam", rig.browser.lastFunction);
  // The text before the marker is dropped.
  EXPECT_EQ(std::wstring(kLoginAnswer + 1), rig.loader.runParams());
  EXPECT_EQ(std::wstring(kLoginAnswer + 1), rig.game.started.runParams);
  EXPECT_TRUE(rig.view.layeredEnded);
  // The page went at the login; its area shows the background.
  EXPECT_EQ(1, rig.view.browserAreaHidden);
  EXPECT_FALSE(rig.loader.browserShown());
  EXPECT_TRUE(rig.reports.HasStat("LoginSuccess"));
  EXPECT_TRUE(rig.reports.HasStat("BeginLoading"));
  EXPECT_TRUE(rig.reports.HasStat("LoadingSuccess"));
  ASSERT_FALSE(rig.reports.posts.empty());
  // The dispatch URL is built from the ServerAddress host and port in the answer.
  EXPECT_EQ("http://127.0.0.1:8123/velmor/secret/dispatch", rig.reports.posts[0].first);
  // Each of the three report types is posted exactly once over the whole run.
  EXPECT_EQ(1, rig.reports.CountPosts(kLoggedInBody80));
  EXPECT_EQ(1, rig.reports.CountPosts("ac=player1&in=4&type=81"));
  EXPECT_EQ(1, rig.reports.CountPosts("ac=player1&in=4&type=82"));
}

// The page stays visible, and five init steps keep the loader ticking after the login answer
// arrives.
TEST_F(GameLoaderTest, LoginIsReportedOnceWhenThePageStays) {
  rig.settings.browserShowWhenLoginSuccess = true;
  rig.game.script.stepsUntilDone = 5;
  Start();
  ASSERT_TRUE(rig.TickUntil([&] { return !rig.loader.loading(); }));
  int callsAtLogin = rig.browser.calls;
  // Three calls means polling stopped at the first call that answered.
  EXPECT_EQ(3, callsAtLogin);
  EXPECT_EQ(1, rig.reports.CountPosts(kLoggedInBody80));
}

// The marker comes from the command line, so no script call is made. It still takes one pass in
// the login wait before the game load starts.
TEST_F(GameLoaderTest, MarkerOnTheCommandLineSkipsTheLoginWait) {
  Start(L"Login=success;ServerAddress=h;Account=a;ServerIndex=1");
  rig.loader.Tick();
  EXPECT_EQ(kLoaderWaitingForLogin, rig.loader.state());
  rig.loader.Tick();
  EXPECT_EQ(kLoaderLoadingGame, rig.loader.state());
  EXPECT_EQ(0, rig.browser.calls);
}

// With login off, nothing is navigated and a single tick loads the game.
TEST_F(GameLoaderTest, WithoutLoginTheFirstPassStartsTheGame) {
  rig.settings.loginEnabled = false;
  Start();
  EXPECT_TRUE(rig.browser.navigated.empty());
  rig.loader.Tick();
  EXPECT_EQ(kLoaderLoadingGame, rig.loader.state());
  EXPECT_EQ(1, rig.game.loads);
}

// The third Init argument is true here. Navigation happens inside Init, so no ShowLoader or Tick
// is needed.
TEST_F(GameLoaderTest, FirstRunParameterIsAppended) {
  rig.settings.sendFirstRunParam = true;
  rig.Wire();
  ASSERT_TRUE(rig.loader.Init(L"", false, true));
  ASSERT_EQ(1u, rig.browser.navigated.size());
  EXPECT_EQ(L"http://127.0.0.1/login?action=first_run", rig.browser.navigated[0]);
}

// With relogin set and no relogin page configured in the rig, nothing is navigated.
TEST_F(GameLoaderTest, ReloginWithoutReloginPageNavigatesNowhere) {
  rig.Wire();
  ASSERT_TRUE(rig.loader.Init(L"", true, false));
  EXPECT_TRUE(rig.browser.navigated.empty());
}

// One scripted load: the expected end state, the ready and running flags, the unload count, and
// the id and code of the last view message.
struct LoadCase {
  const char* name;
  GameScript script;
  int finalState;
  bool ready;
  bool running;
  int unloads;
  const char* lastMessage;
  int lastValue;
};

class GameLoadTest : public testing::TestWithParam<LoadCase> {};

TEST_P(GameLoadTest, EndsAsScripted) {
  const LoadCase& c = GetParam();
  LoaderRig rig;
  ASSERT_TRUE(rig.StartWithGame(c.script));
  // Ticking stops as soon as loading ends, with a cap of 20 passes.
  for (int i = 0; i < 20 && rig.loader.loading(); ++i) rig.loader.Tick();
  EXPECT_EQ(c.finalState, rig.loader.state());
  EXPECT_EQ(c.ready, rig.loader.gameReady());
  // In every case, loading is the exact opposite of ready.
  EXPECT_EQ(!c.ready, rig.loader.loading());
  EXPECT_EQ(c.running, rig.game.running);
  EXPECT_EQ(c.unloads, rig.game.unloads);
  EXPECT_EQ(c.lastMessage, rig.view.LastMessage());
  if (!rig.view.messages.empty()) {
    EXPECT_EQ(c.lastValue, rig.view.messages.back().second);
  }
  // Only a failed load is checked for the window's close button being enabled.
  if (c.finalState == kLoaderFailed) {
    EXPECT_TRUE(rig.view.closeEnabled);
  }
}

// GameScript fields in order are loadCode, initPending, hasDoInitStep, stepsUntilDone, stepError,
// abortAtEnd and succeedAtAbort. In StepErrorIsRetried, step 1 returns 9 and error 9 is shown;
// step 3 then succeeds, yet error 9 stays the last message.
INSTANTIATE_TEST_SUITE_P(
    Variants, GameLoadTest,
    testing::Values(
        LoadCase{"NoPendingSteps", GameScript{0, false, true, 1, 0, false, false},
                 kLoaderLoadingGame, true, true, 0, "loading_game", 0},
        LoadCase{"TwoSteps", GameScript{0, true, true, 2, 0, false, false}, kLoaderLoadingGame,
                 true, true, 0, "loading_game", 0},
        // The library stays loaded until the launcher quits.
        LoadCase{"InitFails", GameScript{7, true, true, 2, 0, false, false}, kLoaderFailed, false,
                 false, 0, "loading_game_error", 7},
        LoadCase{"StepErrorIsRetried", GameScript{0, true, true, 3, 9, false, false},
                 kLoaderLoadingGame, true, true, 0, "loading_game_error", 9},
        // An aborted game stays loaded, as after a failed init, until the
        // launcher quits.
        LoadCase{"Aborted", GameScript{0, true, true, 2, 0, true, false}, kLoaderFailed, false,
                 false, 0, "loading_game_error", 1},
        // Success and abort together: loaded, but not left running.
        LoadCase{"SucceededAndAborted", GameScript{0, true, true, 1, 0, true, true}, kLoaderFailed,
                 false, false, 0, "loading_game_error", 1},
        // Nothing can finish the initialisation: the loader stays, showing
        // code 1, with the game loaded.
        LoadCase{"NoDoInitStep", GameScript{0, true, false, 1, 0, false, false},
                 kLoaderLoadingGame, false, false, 0, "loading_game_error", 1}),
    [](const testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

// The script has no DoInitStep, so no pass can finish the init. Every pass shows code 1, and
// nothing is unloaded or reported as LoadingFailed.
TEST(GameLoaderNoStepTest, WithoutAStepEntryEveryPassShowsCodeOneUntilTheWindowCloses) {
  LoaderRig rig;
  ASSERT_TRUE(rig.StartWithGame(GameScript{0, true, false, 1, 0, false, false}));
  rig.loader.Tick();  // starts the game
  const int passes = 50;
  for (int i = 0; i < passes; ++i) rig.loader.Tick();
  EXPECT_EQ(kLoaderLoadingGame, rig.loader.state());
  EXPECT_TRUE(rig.loader.loading());
  EXPECT_TRUE(rig.game.loaded);
  EXPECT_EQ(0, rig.game.unloads);
  EXPECT_EQ(passes, rig.view.Count("loading_game_error"));
  EXPECT_EQ(1, rig.view.messages.back().second);
  EXPECT_FALSE(rig.reports.HasStat("LoadingFailed"));
}

// A launcher that runs where it is started tells the game the current
// directory; without one there is no folder to give, and no game starts.
TEST(GameLoaderFolderTest, TheGameGetsTheCurrentDirectoryOrDoesNotStart) {
  // An empty current folder makes GetCurrentFolder fail, so Load is never called. started then
  // stays default, and its empty dataFolder matches the empty case.
  for (const char* current : {"D:\\started\\here", ""}) {
    LoaderRig rig;
    rig.system.currentFolder = current;
    ASSERT_TRUE(rig.StartWithGame(GameScript()));
    rig.loader.Tick();
    EXPECT_EQ(*current ? 1 : 0, rig.game.loads) << current;
    EXPECT_EQ(*current ? kLoaderLoadingGame : kLoaderFailed, rig.loader.state()) << current;
    EXPECT_EQ(current, rig.game.started.dataFolder);
  }
}

// One step both succeeds and aborts. Over ten ticks no second step runs, and the type 83 report
// goes out once.
TEST(GameLoaderAbortTest, AbortReportsLoadingFailedOnce) {
  LoaderRig rig;
  ASSERT_TRUE(rig.StartWithGame(GameScript{0, true, true, 1, 0, true, true},
                                L"Login=success;ServerAddress=s;Account=a;ServerIndex=2"));
  for (int i = 0; i < 10; ++i) rig.loader.Tick();
  EXPECT_TRUE(rig.reports.HasStat("LoadingFailed"));
  EXPECT_EQ(1, rig.reports.CountPosts("ac=a&in=2&type=83"));
  EXPECT_EQ(1, rig.game.steps);
}

struct RunParamCase {
  const wchar_t* params;
  const wchar_t* name;
  bool found;
  const wchar_t* value;
};

class RunParamTest : public testing::TestWithParam<RunParamCase> {};

// The lookup stops at the first place the name appears.
TEST_P(RunParamTest, ReadsTheFirstOccurrence) {
  const RunParamCase& c = GetParam();
  LoaderRig rig;
  rig.settings.updateEnabled = false;
  rig.Wire();
  ASSERT_TRUE(rig.loader.Init(c.params, false, false));
  std::wstring value;
  EXPECT_EQ(c.found, rig.loader.GetRunParam(c.name, &value));
  EXPECT_EQ(c.value, value);
}

// AccountType comes before Account=a1 in the third case, and the lookup reports not found. A
// present key with an empty value counts as found, and text with no marker yields nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, RunParamTest,
    testing::Values(RunParamCase{L"Login=success;Account=a1;ServerIndex=3", L"Account", true, L"a1"},
                    RunParamCase{L"Login=success;ServerIndex=3", L"ServerIndex", true, L"3"},
                    RunParamCase{L"Login=success;AccountType=x;Account=a1", L"Account", false, L""},
                    RunParamCase{L"Login=success;Account=;", L"Account", true, L""},
                    RunParamCase{L"Login=success;", L"Account", false, L""},
                    RunParamCase{L"no marker;Account=a1", L"Account", false, L""}));

// With statistics off, SendDispatchReport returns false before any post is made.
TEST(DispatchReportTest, NotSentWithoutStatistics) {
  LoaderRig rig;
  rig.settings.statEnabled = false;
  rig.Wire();
  ASSERT_TRUE(rig.loader.Init(L"Login=success;ServerAddress=s;Account=a;ServerIndex=2", false, false));
  EXPECT_FALSE(rig.loader.SendDispatchReport(80));
  EXPECT_TRUE(rig.reports.posts.empty());
}

// A message holding % and %s reaches the log unchanged, and level 7 is recorded as 2.
TEST(LogSystemTest, TextReachesTheLogUnformatted) {
  LoaderRig rig;
  rig.Wire();
  rig.loader.logSystem()->Log(7, "100% of %s");
  ASSERT_EQ(1u, rig.log.lines.size());
  EXPECT_EQ(2, rig.log.lines[0].first);
  EXPECT_EQ("100% of %s", rig.log.lines[0].second);
}

}  // namespace
}  // namespace LoaderTests
