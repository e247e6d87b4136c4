// A page that removes the plug-in from inside one of its events: the
// listener makes the browser destroy the instance (NPP_Destroy) while the
// event is being delivered, from the timer tick, from a script method or from
// a game callback. The test browser's script player drives an instance made
// through the plug-in's own table, in this process, on the game host's
// scripted file system. After the destruction the message loop runs on for a
// few ticks; the delivery stops at the destroying listener, no later event
// goes out, no timer is left, and the sample game is stopped and unloaded.
// These run under Wine's heap checking (see CMakeLists.txt): freed memory is
// filled, so a use after free faults instead of passing by luck.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "BrowserFunctions.h"
#include "BrowserObjects.h"
#include "GameHostTestSupport.h"
#include "PluginFunctions.h"
#include "ScriptPlayer.h"
#include "ScriptTable.h"
#include "ScriptedFileSystem.h"

using namespace GameHostTest;

namespace {

class DestroyFromEvent : public ::testing::Test {
 protected:
  void SetUp() override {
    UsePrivateLogFolder();
    files.Install();
    product = UniqueProduct("np");
    folder = ProductFolder(product);
    RemoveFolder(folder);
    Browser::FillFunctions(&browser_, sizeof(browser_), 27);
    KeepBrowserFunctions(browser_);
    std::memset(&funcs_, 0, sizeof(funcs_));
    funcs_.size = sizeof(funcs_);
    FillPluginFunctions(&funcs_);
  }

  void TearDown() override {
    ForgetBrowserFunctions();
    ScriptedFileSystem::Uninstall();
    RemoveFolder(folder);
  }

  // The script's first lines: a window, the listener that destroys the
  // instance at the first event named event, then a listener for every
  // event, attached after it.
  std::string Opening(const std::string& event) const {
    std::string script = "setwindow\non " + event + " Killer destroy\n";
    for (const ScriptEvent& e : kScriptEvents) {
      script += "attach " + std::string(e.name) + " Heard" + e.name + "\n";
    }
    return script;
  }

  std::string NameProduct() const {
    return "call SetProduct \"" + product + "\" 5 524288000 104857600 => true\n";
  }

  // The destroying event was heard last; then the loop runs for a few ticks
  // without any event or timer message.
  static std::string Closing(const std::string& event) {
    return "expect-event " + event + " ...\n"
           "expect-no-event\n"
           "expect-released Killer\n"
           "pump 200\n"
           "expect-no-timer 100\n"
           "expect-no-event\n";
  }

  int Play(const std::string& script) { return ScriptPlayer::PlayOnNewInstance(funcs_, script); }


  ScriptedFileSystem files;
  std::string product;
  std::string folder;
  NPNetscapeFuncs browser_;
  NPPluginFuncs funcs_;
};

class DestroyFromTickEvent : public DestroyFromEvent,
                             public ::testing::WithParamInterface<const char*> {};

TEST_P(DestroyFromTickEvent, StopsTheDeliveryAndTheTick) {
  files.ReportEverything();
  const std::string event = GetParam();
  EXPECT_EQ(0, Play(Opening(event) + NameProduct() + Closing(event)));
  EXPECT_TRUE(files.released);
}

INSTANTIATE_TEST_SUITE_P(Events, DestroyFromTickEvent,
                         ::testing::Values("OnUpdateStateChanged", "OnReadyForUpdate",
                                           "OnUpdateTaskCountChanged", "OnUpdateProgressChanged",
                                           "OnUpdateSpeedChanged", "OnUpdateFileSuccess",
                                           "OnUpdateFileFailed", "OnUpdateResourceGroupSuccess",
                                           "OnUpdateResourceGroupFailed"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

struct GameCase {
  const char* name;
  const char* ini;
  const char* event;
  const char* play;  // the lines that lead to the event
};

void PrintTo(const GameCase& c, std::ostream* out) { *out << c.name; }

class DestroyFromGameEvent : public DestroyFromEvent,
                             public ::testing::WithParamInterface<GameCase> {};

TEST_P(DestroyFromGameEvent, StopsAndUnloadsTheGame) {
  const GameCase& c = GetParam();
  ASSERT_TRUE(InstallSampleGame(folder, "game", c.ini));
  EXPECT_EQ(0, Play(Opening(c.event) + NameProduct() + c.play + Closing(c.event)));
  EXPECT_TRUE(GameStoppedAndUnloaded(folder));
}

INSTANTIATE_TEST_SUITE_P(
    Events, DestroyFromGameEvent,
    ::testing::Values(
        GameCase{"RunSuccessFromRunGame", "", "OnRunGameSuccess", "call RunGame \"\" => true\n"},
        GameCase{"RunFailureFromRunGame", "init_result=7\n", "OnRunGameFailed",
                 "call RunGame \"\" => false\n"},
        GameCase{"LoadingProgressWhileRunGameInitialises",
                 "init_pending=1\nstep.1=0,0,0,0.25\nstep.2=0,0,0,0.5\n",
                 "OnLoadingGameProgressChanged", "call RunGame \"\" => true\n"},
        GameCase{"RunSuccessFromTheLastStep", "init_pending=1\nstep.1=0,1,0,0\n",
                 "OnRunGameSuccess", "call RunGame \"\" => true\n"},
        GameCase{"RunFailureFromAStep", "init_pending=1\nstep.1=9,0,0,0\n", "OnRunGameFailed",
                 "call RunGame \"\" => true\n"},
        GameCase{"GameEventFromAnInitStep", "init_pending=1\nstep_fire=Step|one\n",
                 "OnGameEvent", "call RunGame \"\" => true\n"},
        GameCase{"GameEventWhileRunning", "activate_fire=Ev|x\nactivate_exit=Code\n",
                 "OnGameEvent", "call RunGame \"\" => true\n"},
        GameCase{"GameExitWhileRunning", "activate_exit=Code\n", "OnGameExit",
                 "call RunGame \"\" => true\n"},
        GameCase{"GameEventFromAWindowMessage",
                 "windowproc_fire_on=512\nactivate_times=0\nactivate_fire=Win|y\n", "OnGameEvent",
                 "call RunGame \"\" => true\npost 512 0 0\n"},
        GameCase{"GameEventFromTheGamesExit", "exit_fire=Bye|z\n", "OnGameEvent",
                 "call RunGame \"\" => true\ncall StopGame => true\n"}),
    [](const ::testing::TestParamInfo<GameCase>& info) { return std::string(info.param.name); });

TEST_F(DestroyFromEvent, DestroyWhileRunGameInitialises) {
  ASSERT_TRUE(InstallSampleGame(
      folder, "game", "init_pending=1\nstep.1=0,0,0,0.25\nstep.2=0,0,0,0.5\nstep.3=0,0,0,0.75\n"));
  EXPECT_EQ(0, Play("setwindow\n"
                    "attach OnLoadingGameProgressChanged\n" + NameProduct() +
                    "call RunGame \"\" => true\n"
                    "expect-event OnLoadingGameProgressChanged ~0.25\n"
                    "destroy\n"
                    "call IsInitGame => fail\n"
                    "pump 200\n"
                    "expect-no-timer 100\n"));
  EXPECT_TRUE(GameStoppedAndUnloaded(folder));
  EXPECT_FALSE(SampleLogHas(folder, "Run"));
}

TEST_F(DestroyFromEvent, MethodsOfAnInstanceNeverInitialisedCreateNothing) {
  EXPECT_EQ(0, Play("call SetProduct \"" + product + "\" 5 524288000 104857600 => fail\n"
                    "call RunGame \"\" => fail\n"
                    "setwindow\n"
                    "call IsReadyForUpdate => false\n"));
  EXPECT_TRUE(files.productName.empty()) << "no file system was created";
}

}  // namespace
