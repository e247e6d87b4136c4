// The page ends the instance while the game's own code runs: inside a game
// event the game raises from its own window procedure, outside any call of
// the plug-in's, or inside a loop of the game's own (a loading window, a
// message box, a dialog) that dispatches the thread's timers and messages,
// the page's timer among them, whether or not the game raised anything
// first. The game is exited and freed only once its code has returned, and
// the plug-in library stays mapped until then, also when the browser frees
// it from inside that loop. The browser runs under Wine's heap checking,
// inherited from this test (see CMakeLists.txt), and ends with the plug-in
// library unmapped.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BrowserRun.h"
#include "GameHostTestSupport.h"

namespace {

struct OwnCodeCase {
  const char* name;
  // The sample game's settings.
  const char* settings;
  // Script lines of the page before it starts the game: its listeners.
  const char* page;
  // Script lines of the page once the game has started.
  const char* after;
  // The end of the game's log but for the window messages and activations
  // the plug-in hands it (as many as the thread's loops dispatch): its own
  // code returns, then the game is exited and unloaded.
  std::vector<std::string> lastLines;
};

const char kDestroyAtTheEvent[] = "on OnGameEvent Remover destroy\n";
const char kAwaitTheEvent[] = "expect-event OnGameEvent \"Own\" \"w\"\npump 200\n";
const char kLeaveAfter100Ms[] = "destroy-after 100\npump 800\n";

const std::vector<std::string> kFiresAndPumps = {
    "OwnWindow fire", "Callback fire", "OwnWindow pump", "OwnWindow pumped",
    "OwnWindow returned", "Exit", "Unload"};

const OwnCodeCase kOwnCodeCases[] = {
    {"ReturnsAtOnce", "ownwindow_fire=Own|w\n", kDestroyAtTheEvent, kAwaitTheEvent,
     {"OwnWindow fire", "Callback fire", "OwnWindow returned", "Exit", "Unload"}},
    {"PumpsBeforeItReturns", "ownwindow_fire=Own|w\nownwindow_pump_ms=300\n", kDestroyAtTheEvent,
     kAwaitTheEvent, kFiresAndPumps},
    {"RaisesASecondEventFromItsPump",
     "ownwindow_fire=Own|w\nownwindow_pump_ms=300\nownwindow_pump_fire=Again|w\n",
     kDestroyAtTheEvent, kAwaitTheEvent,
     {"OwnWindow fire", "Callback fire", "OwnWindow pump", "OwnWindow pump fire", "Callback fire",
      "OwnWindow pumped", "OwnWindow returned", "Exit", "Unload"}},
    // The game raises its event from a function of its own with a large
    // frame (a text buffer), and pumps from the procedure that called it:
    // its loop dispatches messages from above the callback's frame, yet
    // inside the game's code.
    {"RaisesItFromALargeFrameAndPumps",
     "ownwindow_fire=Own|w\nownwindow_fire_frame=16384\nownwindow_pump_ms=300\n",
     kDestroyAtTheEvent, kAwaitTheEvent, kFiresAndPumps},
    // The game first pumps the thread's messages inside its Init, as a game
    // with a loading window does, then raises its event from frames of
    // several sizes and pumps.
    {"PumpsInItsInitThenRaisesItFromA1KbFrameAndPumps",
     "init_pump_ms=100\nownwindow_fire=Own|w\nownwindow_fire_frame=1024\nownwindow_pump_ms=300\n",
     kDestroyAtTheEvent, kAwaitTheEvent, kFiresAndPumps},
    {"PumpsInItsInitThenRaisesItFromA4KbFrameAndPumps",
     "init_pump_ms=100\nownwindow_fire=Own|w\nownwindow_fire_frame=4096\nownwindow_pump_ms=300\n",
     kDestroyAtTheEvent, kAwaitTheEvent, kFiresAndPumps},
    {"PumpsInItsInitThenRaisesItFromA16KbFrameAndPumps",
     "init_pump_ms=100\nownwindow_fire=Own|w\nownwindow_fire_frame=16384\n"
     "ownwindow_pump_ms=300\n",
     kDestroyAtTheEvent, kAwaitTheEvent, kFiresAndPumps},
    // The page runs a loop of its own inside the event that tells it the game
    // runs, which ends before the game's message comes; that message is then
    // dispatched from the browser's own loop.
    {"RaisesItFromALargeFrameAfterANestedLoopOfThePageEnded",
     "ownwindow_fire=Own|w\nownwindow_fire_frame=16384\nownwindow_pump_ms=300\n"
     "ownwindow_after_ms=100\n",
     "on OnRunGameSuccess Nest pump 30\non OnGameEvent Remover destroy\n", kAwaitTheEvent,
     kFiresAndPumps},
    // The browser runs NP_Shutdown and frees the library from inside the
    // game's loop, while the game still waits.
    {"IsShutDownAndFreedInsideItsPump", "ownwindow_fire=Own|w\nownwindow_pump_ms=300\n",
     "on OnGameEvent Unloader unload-later\non OnGameEvent Remover destroy\n", kAwaitTheEvent,
     kFiresAndPumps},
    // The game's loop dispatches the plug-in's timer, whose call into the
    // game raises the game's exit, at which the page destroys the instance:
    // the host's call into the game returns inside the game's own code.
    {"IsDestroyedInsideItsPumpInACallOfTheHost",
     "ownwindow_fire=Own|w\nownwindow_pump_ms=300\nactivate_exit=Code\n",
     "attach OnGameEvent Heard\non OnGameExit Remover destroy\n", kAwaitTheEvent,
     {"OwnWindow fire", "Callback fire", "OwnWindow pump", "Callback exit", "OwnWindow pumped",
      "OwnWindow returned", "Exit", "Unload"}},
    // The game's own loop runs with no event before it, and the page ends the
    // instance inside it: the game raised nothing the host could mark.
    {"RunsItsOwnLoopWithNoEventWhileThePageLeavesOnATimer", "ownwindow_pump_ms=400\n", "",
     kLeaveAfter100Ms,
     {"OwnWindow pump", "OwnWindow pumped", "OwnWindow returned", "Exit", "Unload"}},
    {"RunsItsOwnLoopWithNoEventAndRaisesItsExitFromActivate",
     "ownwindow_pump_ms=300\nactivate_exit=Code\n", "on OnGameExit Remover destroy\n",
     "expect-event OnGameExit \"Code\"\npump 200\n",
     {"OwnWindow pump", "Callback exit", "OwnWindow pumped", "OwnWindow returned", "Exit",
      "Unload"}},
    // A game that never raised anything shows a message box from its window
    // while the page navigates away.
    {"ShowsAMessageBoxWhileThePageNavigatesAway", "ownwindow_messagebox_ms=400\n", "",
     kLeaveAfter100Ms,
     {"OwnWindow message box", "OwnWindow message box closed", "OwnWindow returned", "Exit",
      "Unload"}},
};

class OwnGameCode : public ::testing::TestWithParam<OwnCodeCase> {};

TEST_P(OwnGameCode, ThePageEndingTheInstanceInsideItFreesTheGameOnceItsCodeReturned) {
  const OwnCodeCase& param = GetParam();
  const std::string product = GameHostTest::UniqueProduct("npown");
  const std::string folder = GameHostTest::ProductFolder(product);
  GameHostTest::RemoveFolder(folder);
  CreateDirectoryA(folder.c_str(), nullptr);
  ASSERT_TRUE(GameHostTest::InstallSampleGame(folder, "game", param.settings));
  BrowserRun run = RunBrowser(
      std::string("setwindow\n") + param.page +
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
  EXPECT_EQ(1, std::count(log.begin(), log.end(), std::string("Exit")));
  GameHostTest::RemoveFolder(folder);
}

INSTANTIATE_TEST_SUITE_P(Games, OwnGameCode, ::testing::ValuesIn(kOwnCodeCases),
                         [](const ::testing::TestParamInfo<OwnCodeCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
