// A page listener that destroys the game host from inside one of its events:
// the frame that fired the event (the tick, a script call, a game callback)
// returns without touching the host again, the game is stopped and unloaded
// once its own code has returned, and no later event goes out. These run
// with Wine's heap checking on (see CMakeLists.txt): freed memory is filled,
// so a use after free faults instead of passing by luck.
#include <windows.h>

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GameLoaderFixture.h"

using namespace GameHostTest;

namespace {

typedef std::vector<std::string> Events;

class DestroyFromEvent : public GameLoaderFixture {
 protected:
  // The listener destroys the host at the first event named target.
  void DestroyAt(const std::string& target) {
    owner.listener = [this, target](const std::string& name) {
      if (name == target && loader) loader.reset();
    };
  }

  // Ticks until the host is gone, at most count times.
  void Tick(int count) {
    for (int i = 0; i < count && loader; ++i) loader->OnTimer();
  }
};

struct TickCase {
  const char* event;
  Events before;  // what the page heard before the destroying event
};

void PrintTo(const TickCase& c, std::ostream* out) { *out << c.event; }

class DestroyFromTickEvent : public DestroyFromEvent,
                             public ::testing::WithParamInterface<TickCase> {};

TEST_P(DestroyFromTickEvent, EndsTheTickThere) {
  Start();
  ASSERT_TRUE(NameProduct());
  files.ReportEverything();
  DestroyAt(GetParam().event);
  Tick(3);
  EXPECT_FALSE(loader) << "the event never came";
  EXPECT_TRUE(files.released);
  Events expected = GetParam().before;
  ASSERT_FALSE(owner.events.empty());
  EXPECT_EQ(GetParam().event, owner.events.back().substr(0, owner.events.back().find('(')));
  owner.events.pop_back();
  EXPECT_EQ(expected, owner.events);
}

const Events kFirstTick = {"OnUpdateStateChanged(ReadyForUpdate)", "OnReadyForUpdate"};

Events Then(Events events, std::initializer_list<const char*> more) {
  for (const char* event : more) events.push_back(event);
  return events;
}

INSTANTIATE_TEST_SUITE_P(
    Events, DestroyFromTickEvent,
    ::testing::Values(
        TickCase{"OnUpdateStateChanged", {}},
        TickCase{"OnReadyForUpdate", {"OnUpdateStateChanged(ReadyForUpdate)"}},
        TickCase{"OnUpdateTaskCountChanged", kFirstTick},
        TickCase{"OnUpdateProgressChanged", Then(kFirstTick, {"OnUpdateTaskCountChanged(2)"})},
        TickCase{"OnUpdateSpeedChanged",
                 Then(kFirstTick, {"OnUpdateTaskCountChanged(2)", "OnUpdateProgressChanged(0.25)"})},
        TickCase{"OnUpdateFileSuccess",
                 Then(kFirstTick, {"OnUpdateTaskCountChanged(2)", "OnUpdateProgressChanged(0.25)",
                                   "OnUpdateSpeedChanged(1)"})},
        TickCase{"OnUpdateFileFailed",
                 Then(kFirstTick, {"OnUpdateTaskCountChanged(2)", "OnUpdateProgressChanged(0.25)",
                                   "OnUpdateSpeedChanged(1)", "OnUpdateFileSuccess(f1)",
                                   "OnUpdateFileSuccess(f2)"})},
        TickCase{"OnUpdateResourceGroupSuccess",
                 Then(kFirstTick, {"OnUpdateTaskCountChanged(2)", "OnUpdateProgressChanged(0.25)",
                                   "OnUpdateSpeedChanged(1)", "OnUpdateFileSuccess(f1)",
                                   "OnUpdateFileSuccess(f2)", "OnUpdateFileFailed(e1)",
                                   "OnUpdateFileFailed(e2)"})},
        TickCase{"OnUpdateResourceGroupFailed",
                 Then(kFirstTick, {"OnUpdateTaskCountChanged(2)", "OnUpdateProgressChanged(0.25)",
                                   "OnUpdateSpeedChanged(1)", "OnUpdateFileSuccess(f1)",
                                   "OnUpdateFileSuccess(f2)", "OnUpdateFileFailed(e1)",
                                   "OnUpdateFileFailed(e2)", "OnUpdateResourceGroupSuccess(g1)",
                                   "OnUpdateResourceGroupSuccess(g2)"})}),
    [](const ::testing::TestParamInfo<TickCase>& info) { return std::string(info.param.event); });

// The game cases: how the game is set up, which event destroys the host and
// how the event is reached.
enum class Reach { RunGame, Tick, WindowMessage, Stop };

struct GameCase {
  const char* name;
  const char* ini;
  const char* event;
  Reach reach;
  Events events;  // everything the page heard, the destroying event last
};

void PrintTo(const GameCase& c, std::ostream* out) { *out << c.name; }

class DestroyFromGameEvent : public DestroyFromEvent,
                             public ::testing::WithParamInterface<GameCase> {};

TEST_P(DestroyFromGameEvent, StopsAndUnloadsTheGameOnceItHasReturned) {
  const GameCase& c = GetParam();
  Start();
  ASSERT_TRUE(NameProduct());
  ASSERT_TRUE(InstallSampleGame(folder, "game", c.ini));
  if (c.reach != Reach::RunGame) {
    ASSERT_TRUE(loader->RunGame(L""));
    owner.events.clear();
  }
  DestroyAt(c.event);
  switch (c.reach) {
    case Reach::RunGame:
      loader->RunGame(L"");
      break;
    case Reach::Tick:
      Tick(3);
      break;
    case Reach::WindowMessage:
      EXPECT_EQ(5, loader->WindowProc(nullptr, WM_USER + 1, 0, 0));
      break;
    case Reach::Stop:
      loader->Stop();
      break;
  }
  EXPECT_FALSE(loader) << "the event never came";
  EXPECT_EQ(c.events, owner.events);
  EXPECT_TRUE(GameStoppedAndUnloaded(folder));
}

INSTANTIATE_TEST_SUITE_P(
    Events, DestroyFromGameEvent,
    ::testing::Values(
        GameCase{"RunSuccessFromRunGame", "", "OnRunGameSuccess", Reach::RunGame,
                 {"OnRunGameSuccess"}},
        GameCase{"RunFailureFromRunGame", "init_result=7\n", "OnRunGameFailed", Reach::RunGame,
                 {"OnRunGameFailed(7)"}},
        GameCase{"LoadingProgressWhileInitialising", "init_pending=1\nstep.1=0,0,0,0.5\n",
                 "OnLoadingGameProgressChanged", Reach::Tick,
                 {"OnLoadingGameProgressChanged(0.5)"}},
        GameCase{"RunSuccessFromTheLastStep", "init_pending=1\nstep.1=0,1,0,0\n",
                 "OnRunGameSuccess", Reach::Tick, {"OnRunGameSuccess"}},
        GameCase{"RunFailureFromAStep", "init_pending=1\nstep.1=9,0,0,0\n", "OnRunGameFailed",
                 Reach::Tick, {"OnRunGameFailed(9)"}},
        GameCase{"GameEventFromAnInitStep", "init_pending=1\nstep_fire=Step|one\n",
                 "OnGameEvent", Reach::Tick, {"OnGameEvent(Step,one)"}},
        // The game raises its exit callback after the event: it reaches no
        // page, and no freed host.
        GameCase{"GameEventWhileRunning", "activate_fire=Ev|x\nactivate_exit=Code\n",
                 "OnGameEvent", Reach::Tick, {"OnGameEvent(Ev,x)"}},
        GameCase{"GameExitWhileRunning", "activate_exit=Code\n", "OnGameExit", Reach::Tick,
                 {"OnGameExit(Code)"}},
        GameCase{"GameEventFromAWindowMessage",
                 "windowproc_fire_on=1025\nwindowproc_result=5\nactivate_times=0\n"
                 "activate_fire=Win|y\n",
                 "OnGameEvent", Reach::WindowMessage, {"OnGameEvent(Win,y)"}},
        GameCase{"GameEventFromTheGamesExit", "exit_fire=Bye|z\n", "OnGameEvent", Reach::Stop,
                 {"OnGameEvent(Bye,z)"}}),
    [](const ::testing::TestParamInfo<GameCase>& info) { return std::string(info.param.name); });

TEST_F(DestroyFromEvent, TheSecondCallbackAfterTheHostIsGoneIsIgnored) {
  Start();
  ASSERT_TRUE(NameProduct());
  ASSERT_TRUE(InstallSampleGame(folder, "game", "activate_fire=Ev|x\nactivate_exit=Code\n"));
  ASSERT_TRUE(loader->RunGame(L""));
  DestroyAt("OnGameEvent");
  Tick(1);
  std::vector<std::string> log = SampleLog(folder);
  // The game did raise its exit callback after the host was gone.
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ((Events{"Callback fire", "Callback exit", "Exit", "Unload"}),
            Events(log.end() - 4, log.end()));
  EXPECT_NE(std::string::npos, PluginLogText().find("Unload game dll."));
}

}  // namespace
