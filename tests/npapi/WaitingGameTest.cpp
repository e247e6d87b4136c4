// A game the page lets go of while the game is busy in ways the host never
// hears of: timer procedures and hooks of the game's that run between the
// browser's messages, and an engine library of the game's whose window runs
// the game's loop and calls the game back after each round. The game is
// exited and freed once no code of it (or of what it loaded) is on the
// stack, and no later than that: its own work between messages must not
// keep it waiting for good. The browser runs under Wine's heap checking and
// ends with the plug-in and the game unmapped.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BrowserRun.h"
#include "GameHostTestSupport.h"

namespace {

struct WaitingCase {
  const char* name;
  // The sample game's settings.
  const char* settings;
  // Script lines of the page before it starts the game: its listeners.
  const char* page;
  // Script lines of the page once the game has started.
  const char* after;
  // The end of the game's log but for the window messages and activations
  // the plug-in hands it.
  std::vector<std::string> lastLines;
};

const char kLeaveAfter100Ms[] = "destroy-after 100\npump 800\n";
// The page is left, and the browser goes on dispatching its messages from
// the loop it ran before: the game goes within two seconds.
const char kLeaveAndStay[] = "destroy-after 100\nexpect-unmapped game.dll 2000\n";
// The game runs, is stopped and runs again on the same instance; the page
// is left while the second run is under way.
const char kRunAgainThenLeave[] =
    "pump 500\ncall StopGame => true\ncall RunGame \"x\" => true\n"
    "destroy-after 100\npump 800\n";

const WaitingCase kWaitingCases[] = {
    // The game's own work between the browser's messages: it runs at other
    // depths of the stack than the host's timer, and what the system passed
    // it (its procedure's address among them) stays in slots there that the
    // frames of the host's timer never write. A hook of the game's runs on
    // every message the browser's loop takes.
    {"HasATimerProcedure", "timerproc_ms=20\nwork_depth=40\n", "", kLeaveAndStay,
     {"Exit", "Unload"}},
    {"HasAGetMessageHook", "hook=getmessage\nwork_depth=40\n", "", kLeaveAndStay,
     {"Exit", "Unload"}},
    {"HasACallWndProcHook", "hook=callwndproc\nwork_depth=40\n", "", kLeaveAndStay,
     {"Exit", "Unload"}},
    {"HasAWindowTimer", "ownwindow_timer_ms=20\nwork_depth=40\n", "", kLeaveAndStay,
     {"OwnWindow returned", "Exit", "Unload"}},
    // The engine's loop runs from its own window with no frame of the game's
    // below it; the page leaves inside that loop.
    {"RunsItsLoopInsideItsEngine", "engine_pump_ms=400\n", "", kLeaveAfter100Ms,
     {"Engine pump", "Engine pumped", "Exit", "Unload"}},
    // The same with an engine the game mapped itself, which no list of the
    // system's modules names; the game's exit unmaps it.
    {"RunsItsLoopInsideAnEngineItMappedItself", "engine_pump_ms=400\nengine_load=memory\n", "",
     kLeaveAfter100Ms, {"Engine pump", "Engine pumped", "Exit", "Unload"}},
    // The same on a second run of the game, with the engine the first run
    // left loaded: the engine was mapped before this run's library, yet its
    // loop is the game's, and it calls the game after each round.
    {"RunsItsLoopInsideAnEngineLeftLoadedByItsFirstRun", "engine_pump_ms=300\nengine_keep=1\n", "",
     kRunAgainThenLeave,
     {"Engine pump", "Engine pumped", "Exit", "Unload"}},
    // The page ends the instance from inside the game's exit, at the event
    // the exit raises.
    {"RaisesAnEventFromItsExitAtWhichThePageLeaves", "exit_fire=Bye|x\n",
     "on OnGameEvent Remover destroy\n", "pump 200\ncall StopGame => true\npump 300\n",
     {"Exit", "Callback fire", "Unload"}},
    // The game raises its exit while a message box of its own is up, from
    // the plug-in's call that the box's loop dispatches; the page leaves
    // there.
    {"RaisesItsExitWhileItsMessageBoxIsUp", "ownwindow_messagebox_ms=400\nactivate_exit=Code\n",
     "on OnGameExit Remover destroy\n", "pump 800\n",
     {"OwnWindow message box", "Callback exit", "OwnWindow message box closed",
      "OwnWindow returned", "Exit", "Unload"}},
};

class WaitingGame : public ::testing::TestWithParam<WaitingCase> {};

TEST_P(WaitingGame, IsFreedOnceItsCodeIsOffTheStackAndNoLater) {
  const WaitingCase& param = GetParam();
  const std::string product = GameHostTest::UniqueProduct("npwait");
  const std::string folder = GameHostTest::ProductFolder(product);
  GameHostTest::RemoveFolder(folder);
  CreateDirectoryA(folder.c_str(), nullptr);
  ASSERT_TRUE(GameHostTest::InstallSampleGame(folder, "game", param.settings));
  ASSERT_TRUE(CopyFileA((TestFolder() + "sample_engine.dll").c_str(),
                        (folder + "engine.dll").c_str(), FALSE));
  BrowserRun run = RunBrowser(std::string("setwindow\n") + param.page +
                                  "call SetProduct \"" + product + "\" 5 524288000 104857600 => true\n"
                                  "call RunGame \"x\" => true\n" + param.after,
                              "--unload");
  EXPECT_EQ(0, run.exitCode) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("unloaded")) << run.output;
  std::vector<std::string> log;
  for (const std::string& line : GameHostTest::SampleLog(folder)) {
    if (line.rfind("WindowProc ", 0) != 0 && line.rfind("Activate ", 0) != 0) log.push_back(line);
  }
  const size_t count = std::min(log.size(), param.lastLines.size());
  EXPECT_EQ(param.lastLines, std::vector<std::string>(log.end() - count, log.end()));
  GameHostTest::RemoveFolder(folder);
}

// The game raises its event from deep down the browser thread's stack, with
// a few dozen KB of it left: the host's part of the callback fits in what is
// left, as the page's listener does.
TEST(DeepGameCallback, IsHeardAndTheBrowserGoesOn) {
  const std::string product = GameHostTest::UniqueProduct("npdeep");
  const std::string folder = GameHostTest::ProductFolder(product);
  GameHostTest::RemoveFolder(folder);
  CreateDirectoryA(folder.c_str(), nullptr);
  ASSERT_TRUE(GameHostTest::InstallSampleGame(folder, "game",
                                              "activate_fire=Deep|x\nactivate_stack_left_kb=24\n"));
  BrowserRun run = RunBrowser(std::string("setwindow\nattach OnGameEvent Heard\n") +
                                  "call SetProduct \"" + product + "\" 5 524288000 104857600 => true\n"
                                  "call RunGame \"x\" => true\n"
                                  "expect-event OnGameEvent \"Deep\" \"x\"\npump 200\n",
                              "--unload");
  EXPECT_EQ(0, run.exitCode) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("unloaded")) << run.output;
  EXPECT_TRUE(GameHostTest::SampleLogHas(folder, "Unload"));
  GameHostTest::RemoveFolder(folder);
}

// The game's exit pumps the thread's messages, the plug-in's timer and
// window messages among them: none of them reaches the game while its exit
// runs.
TEST(PumpingGameExit, GetsNoCallOfTheHostWhileItRuns) {
  const std::string product = GameHostTest::UniqueProduct("npexitpump");
  const std::string folder = GameHostTest::ProductFolder(product);
  GameHostTest::RemoveFolder(folder);
  CreateDirectoryA(folder.c_str(), nullptr);
  ASSERT_TRUE(GameHostTest::InstallSampleGame(folder, "game", "exit_pump_ms=300\n"));
  BrowserRun run = RunBrowser(std::string("setwindow\n") +
                                  "call SetProduct \"" + product + "\" 5 524288000 104857600 => true\n"
                                  "call RunGame \"x\" => true\npump 200\n"
                                  "call StopGame => true\npump 200\n",
                              "--unload");
  EXPECT_EQ(0, run.exitCode) << run.output;
  const std::vector<std::string> log = GameHostTest::SampleLog(folder);
  const auto exit = std::find(log.begin(), log.end(), std::string("Exit"));
  ASSERT_NE(log.end(), exit);
  const std::vector<std::string> end = {"Exit", "Exit pump", "Exit pumped", "Unload"};
  EXPECT_EQ(end, std::vector<std::string>(exit, log.end()));
  GameHostTest::RemoveFolder(folder);
}

INSTANTIATE_TEST_SUITE_P(Games, WaitingGame, ::testing::ValuesIn(kWaitingCases),
                         [](const ::testing::TestParamInfo<WaitingCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
