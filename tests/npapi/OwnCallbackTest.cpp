// A game event the game raises from its own window procedure, outside any
// call of the plug-in's, whose listener destroys the instance; then the
// browser shuts the plug-in down and frees it. When the callback returns, the
// game's code that raised it still runs, and it may run a modal loop of its
// own (a message box, a dialog) before it returns, in which the thread's
// timers and messages are dispatched: the game is exited and freed only once
// that code has returned, and the plug-in library stays mapped until then,
// also when the browser frees it from inside that loop. The browser runs
// under Wine's heap checking, inherited from this test (see CMakeLists.txt),
// and ends with the plug-in library unmapped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BrowserRun.h"
#include "GameHostTestSupport.h"

namespace {

struct OwnEventCase {
  const char* name;
  // The sample game's settings besides the event from its own window.
  const char* settings;
  // Script lines of listeners attached before the one that destroys the
  // instance.
  const char* listeners;
  // The event at which the page destroys the instance.
  const char* destroyOn;
  // The end of the game's log but for the window messages the plug-in
  // hands it: its window procedure returns, then the game is exited and
  // unloaded.
  std::vector<std::string> lastLines;
};

const OwnEventCase kOwnEventCases[] = {
    {"ReturnsAtOnce", "", "", "OnGameEvent",
     {"OwnWindow fire", "Callback fire", "OwnWindow returned", "Exit", "Unload"}},
    {"PumpsBeforeItReturns", "ownwindow_pump_ms=300\n", "", "OnGameEvent",
     {"OwnWindow fire", "Callback fire", "OwnWindow pump", "OwnWindow pumped",
      "OwnWindow returned", "Exit", "Unload"}},
    {"RaisesASecondEventFromItsPump", "ownwindow_pump_ms=300\nownwindow_pump_fire=Again|w\n", "",
     "OnGameEvent",
     {"OwnWindow fire", "Callback fire", "OwnWindow pump", "OwnWindow pump fire", "Callback fire",
      "OwnWindow pumped", "OwnWindow returned", "Exit", "Unload"}},
    // The browser runs NP_Shutdown and frees the library from inside the
    // game's loop, while the game still waits.
    {"IsShutDownAndFreedInsideItsPump", "ownwindow_pump_ms=300\n",
     "on OnGameEvent Unloader unload-later\n", "OnGameEvent",
     {"OwnWindow fire", "Callback fire", "OwnWindow pump", "OwnWindow pumped",
      "OwnWindow returned", "Exit", "Unload"}},
    // The game's loop dispatches the plug-in's timer, whose call into the
    // game raises the game's exit, at which the page destroys the instance:
    // the host's call into the game returns inside the game's own code.
    {"IsDestroyedInsideItsPumpInACallOfTheHost", "ownwindow_pump_ms=300\nactivate_exit=Code\n",
     "attach OnGameEvent Heard\n", "OnGameExit",
     {"OwnWindow fire", "Callback fire", "OwnWindow pump", "Activate flag=0", "Callback exit",
      "OwnWindow pumped", "OwnWindow returned", "Exit", "Unload"}},
};

class OwnGameCallback : public ::testing::TestWithParam<OwnEventCase> {};

TEST_P(OwnGameCallback, ThePageEndingTheInstanceInsideItFreesTheGameOnceItsCodeReturned) {
  const OwnEventCase& param = GetParam();
  const std::string product = GameHostTest::UniqueProduct("npown");
  const std::string folder = GameHostTest::ProductFolder(product);
  GameHostTest::RemoveFolder(folder);
  CreateDirectoryA(folder.c_str(), nullptr);
  ASSERT_TRUE(GameHostTest::InstallSampleGame(
      folder, "game", std::string("ownwindow_fire=Own|w\n") + param.settings));
  BrowserRun run = RunBrowser(
      std::string("setwindow\n") + param.listeners +
          "on " + param.destroyOn + " Remover destroy\n"
          "call SetProduct \"" + product + "\" 5 524288000 104857600 => true\n"
          "call RunGame \"x\" => true\n"
          "expect-event OnGameEvent \"Own\" \"w\"\n"
          "pump 200\n",
      "--unload");
  EXPECT_EQ(0, run.exitCode) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("unloaded")) << run.output;
  std::vector<std::string> log;
  for (const std::string& line : GameHostTest::SampleLog(folder)) {
    if (line.rfind("WindowProc ", 0) != 0) log.push_back(line);
  }
  const size_t count = std::min(log.size(), param.lastLines.size());
  EXPECT_EQ(param.lastLines, std::vector<std::string>(log.end() - count, log.end()));
  GameHostTest::RemoveFolder(folder);
}

INSTANTIATE_TEST_SUITE_P(Games, OwnGameCallback, ::testing::ValuesIn(kOwnEventCases),
                         [](const ::testing::TestParamInfo<OwnEventCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
