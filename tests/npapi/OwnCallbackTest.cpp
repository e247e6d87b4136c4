// The page ends the instance while the game's own code runs: inside a game
// event the game raises from its own window procedure, outside any call of
// the plug-in's, or inside a loop of the game's own (a loading window, a
// message box, a dialog, an engine's window) that dispatches the thread's
// timers and messages, the page's timer among them, whether or not the game
// raised anything first; or while the game is busy between the browser's
// messages in ways the host never hears of (its timer procedures and
// hooks). The game is exited and freed only once no code of it (or of what
// it loaded) is on the stack, and no later than that; the plug-in library
// stays mapped until then, also when the browser frees it from inside that
// loop. The browser runs under Wine's heap checking,
// inherited from this test (see CMakeLists.txt), and ends with the plug-in
// library unmapped.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "GamePage.h"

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
// The page is left, and the browser goes on dispatching its messages from
// the loop it ran before: the game goes within two seconds.
const char kLeaveAndStay[] = "destroy-after 100\nexpect-unmapped game.dll 2000\n";
// The game runs, is stopped and runs again on the same instance; the page
// is left while the second run is under way.
const char kRunAgainThenLeave[] =
    "pump 500\ncall StopGame => true\ncall RunGame \"x\" => true\n"
    "destroy-after 100\npump 800\n";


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
    // The game's own work between the browser's messages, and engines whose
    // window runs the game's loop.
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
    // The same work much deeper: old return addresses of the game's lie in
    // slots far below the loop, where other frames of the browser's come
    // later.
    {"HasATimerProcedureThatWorksDeep", "timerproc_ms=20\nwork_depth=600\n", "", kLeaveAndStay,
     {"Exit", "Unload"}},
    {"HasAGetMessageHookThatWorksDeep", "hook=getmessage\nwork_depth=600\n", "", kLeaveAndStay,
     {"Exit", "Unload"}},
    {"HasAWindowTimerThatWorksDeep", "ownwindow_timer_ms=20\nwork_depth=600\n", "",
     kLeaveAndStay, {"OwnWindow returned", "Exit", "Unload"}},
    // The engine's loop runs from its own window with no frame of the game's
    // below it; the page leaves inside that loop.
    {"RunsItsLoopInsideItsEngine", "engine_pump_ms=400\n", "", kLeaveAfter100Ms,
     {"Engine pump", "Engine pumped", "Exit", "Unload"}},
    // The same with an engine the game mapped itself, which no list of the
    // system's modules names; the game's exit unmaps it.
    {"RunsItsLoopInsideAnEngineItMappedItself", "engine_pump_ms=400\nengine_load=memory\n", "",
     kLeaveAfter100Ms, {"Engine pump", "Engine pumped", "Exit", "Unload"}},
    // The same with the engine mapped into memory that may only be read and
    // written, in a process that runs code from such memory: no executable
    // memory holds the engine's loop.
    {"RunsItsLoopInsideAnEngineItMappedIntoPlainMemory",
     "engine_pump_ms=400\nengine_load=memory\nengine_memory=plain\n", "", kLeaveAfter100Ms,
     {"Engine pump", "Engine pumped", "Exit", "Unload"}},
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

class OwnGameCode : public ::testing::TestWithParam<OwnCodeCase> {};

TEST_P(OwnGameCode, ThePageEndingTheInstanceInsideItFreesTheGameOnceItsCodeReturned) {
  const OwnCodeCase& param = GetParam();
  GamePage page;
  ASSERT_TRUE(page.Play("npown", param.settings, param.page, param.after));
  EXPECT_EQ(0, page.run.exitCode) << page.run.output;
  EXPECT_NE(std::string::npos, page.run.output.find("unloaded")) << page.run.output;
  const std::vector<std::string> log = page.GameLog();
  const size_t count = std::min(log.size(), param.lastLines.size());
  EXPECT_EQ(param.lastLines, std::vector<std::string>(log.end() - count, log.end()));
  // Each run of the game is exited once.
  EXPECT_EQ(std::count(log.begin(), log.end(), std::string("Init")),
            std::count(log.begin(), log.end(), std::string("Exit")));
}

INSTANTIATE_TEST_SUITE_P(Games, OwnGameCode, ::testing::ValuesIn(kOwnCodeCases),
                         [](const ::testing::TestParamInfo<OwnCodeCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
