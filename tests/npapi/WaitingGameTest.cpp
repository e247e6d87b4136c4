// Games the host hears little of in return: a callback from deep down the
// thread's stack, and an exit that pumps the thread's messages. The browser
// runs under Wine's heap checking and ends with the plug-in unloaded.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "GameHostTestSupport.h"
#include "GamePage.h"

namespace {

// The game raises its event from deep down the browser thread's stack, with
// a few dozen KB of it left: the host's part of the callback fits in what is
// left, as the page's listener does.
TEST(DeepGameCallback, IsHeardAndTheBrowserGoesOn) {
  GamePage page;
  ASSERT_TRUE(page.Play("npdeep", "activate_fire=Deep|x\nactivate_stack_left_kb=24\n",
                        "attach OnGameEvent Heard\n",
                        "expect-event OnGameEvent \"Deep\" \"x\"\npump 200\n"));
  EXPECT_EQ(0, page.run.exitCode) << page.run.output;
  EXPECT_NE(std::string::npos, page.run.output.find("unloaded")) << page.run.output;
  const std::vector<std::string> log = page.GameLog();
  EXPECT_NE(log.end(), std::find(log.begin(), log.end(), std::string("Unload")));
}

// The game's exit pumps the thread's messages, the plug-in's timer and
// window messages among them: none of them reaches the game while its exit
// runs.
TEST(PumpingGameExit, GetsNoCallOfTheHostWhileItRuns) {
  GamePage page;
  ASSERT_TRUE(page.Play("npexitpump", "exit_pump_ms=300\n", "",
                        "pump 200\ncall StopGame => true\npump 200\n"));
  EXPECT_EQ(0, page.run.exitCode) << page.run.output;
  const std::vector<std::string> log = GameHostTest::SampleLog(page.folder);
  const auto exit = std::find(log.begin(), log.end(), std::string("Exit"));
  ASSERT_NE(log.end(), exit);
  const std::vector<std::string> end = {"Exit", "Exit pump", "Exit pumped", "Unload"};
  EXPECT_EQ(end, std::vector<std::string>(exit, log.end()));
}

}  // namespace
