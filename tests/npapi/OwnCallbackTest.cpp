// A game event the game raises from its own window procedure, outside any
// call of the plug-in's, whose listener destroys the instance; then the
// browser shuts the plug-in down and frees it. When the callback returns, the
// game's code that raised it still runs: the game is exited once that code
// has returned and freed before the plug-in goes, so no loaded game keeps
// the address of a callback of a freed plug-in. The browser runs under
// Wine's heap checking, inherited from this test (see CMakeLists.txt).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BrowserRun.h"
#include "GameHostTestSupport.h"

namespace {

TEST(OwnGameCallback, ThePageEndingTheInstanceInsideItFreesTheGameBeforeThePlugin) {
  const std::string product = GameHostTest::UniqueProduct("npown");
  const std::string folder = GameHostTest::ProductFolder(product);
  GameHostTest::RemoveFolder(folder);
  CreateDirectoryA(folder.c_str(), nullptr);
  ASSERT_TRUE(GameHostTest::InstallSampleGame(folder, "game", "ownwindow_fire=Own|w\n"));
  BrowserRun run = RunBrowser(
      "setwindow\n"
      "on OnGameEvent Remover destroy\n"
      "call SetProduct \"" + product + "\" 5 524288000 104857600 => true\n"
      "call RunGame \"x\" => true\n"
      "expect-event OnGameEvent \"Own\" \"w\"\n"
      "pump 200\n",
      "--unload");
  EXPECT_EQ(0, run.exitCode) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("unloaded")) << run.output;
  const std::vector<std::string> log = GameHostTest::SampleLog(folder);
  const std::vector<std::string> last(log.end() - std::min<size_t>(log.size(), 5), log.end());
  EXPECT_EQ((std::vector<std::string>{"OwnWindow fire", "Callback fire", "OwnWindow returned",
                                      "Exit", "Unload"}),
            last);
  GameHostTest::RemoveFolder(folder);
}

}  // namespace
