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
#include "GameThreads.h"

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

 public:
  // For a thread of the test's own: the host there, its game raising an
  // event from its own window, the listener destroying the host at it.
  void StartOnThisThread() { Start(); }
  bool RunOwnWindowGame() {
    if (!NameProduct() || !InstallSampleGame(folder, "game", "ownwindow_fire=Own|w\n") ||
        !loader->RunGame(L"")) {
      return false;
    }
    owner.events.clear();
    DestroyAt("OnGameEvent");
    return true;
  }
  // Dispatches one message at a time until the host is gone (at most 5 s);
  // whether it went.
  bool DispatchUntilGone() {
    const DWORD start = GetTickCount();
    while (loader && GetTickCount() - start < 5000) {
      MSG msg;
      if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageW(&msg);
      } else {
        Sleep(1);
      }
    }
    return !loader;
  }

 protected:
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

// A game event raised from the game's own window procedure, outside any call
// of the host's, whose listener destroys the host: when the callback returns
// the game's code that raised it is still running. The game is stopped and
// freed from the thread's message loop once that code has returned, or when
// the library is about to be unloaded before that loop runs again.
enum class OwnCallbackEnd { MessageLoop, LibraryUnload };

class DestroyFromOwnCallback : public DestroyFromEvent,
                               public ::testing::WithParamInterface<OwnCallbackEnd> {
 protected:
  static void PumpFor(DWORD milliseconds) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < milliseconds) {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      Sleep(1);
    }
  }
};

TEST_P(DestroyFromOwnCallback, StopsAndFreesTheGameOnceItsCodeHasReturned) {
  Start();
  ASSERT_TRUE(NameProduct());
  ASSERT_TRUE(InstallSampleGame(folder, "game", "ownwindow_fire=Own|w\n"));
  ASSERT_TRUE(loader->RunGame(L""));
  owner.events.clear();
  DestroyAt("OnGameEvent");
  // One message at a time: nothing the loop would run after the destroying
  // event has run yet.
  DispatchUntilGone();
  ASSERT_FALSE(loader) << "the event never came";
  EXPECT_EQ(Events{"OnGameEvent(Own,w)"}, owner.events);
  // The game's window procedure got its callback back; the game is neither
  // exited nor freed yet.
  std::vector<std::string> log = SampleLog(folder);
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ((Events{"OwnWindow fire", "Callback fire", "OwnWindow returned"}),
            Events(log.end() - 3, log.end()));
  EXPECT_NE(nullptr, GetModuleHandleA((folder + "game.dll").c_str()));
  EXPECT_EQ(1, GameThreads::KeptGameCount());

  if (GetParam() == OwnCallbackEnd::MessageLoop) {
    const DWORD start = GetTickCount();
    while (GameThreads::KeptGameCount() != 0 && GetTickCount() - start < 5000) PumpFor(10);
  } else {
    // As NP_Shutdown, called from outside the game's code.
    EXPECT_TRUE(GameThreads::FinishReady());
  }
  EXPECT_EQ(0, GameThreads::KeptGameCount());
  EXPECT_TRUE(GameStoppedAndUnloaded(folder));
  log = SampleLog(folder);
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ((Events{"OwnWindow returned", "Exit", "Unload"}), Events(log.end() - 3, log.end()));
  // Nothing of the host is left to run from the loop: no timer, no event.
  PumpFor(100);
  EXPECT_EQ(Events{"OnGameEvent(Own,w)"}, owner.events);
  EXPECT_NE(std::string::npos, PluginLogText().find("Unload game dll."));
}

INSTANTIATE_TEST_SUITE_P(Ends, DestroyFromOwnCallback,
                         ::testing::Values(OwnCallbackEnd::MessageLoop,
                                           OwnCallbackEnd::LibraryUnload),
                         [](const ::testing::TestParamInfo<OwnCallbackEnd>& info) {
                           return std::string(info.param == OwnCallbackEnd::MessageLoop
                                                  ? "FromTheMessageLoop"
                                                  : "AtTheLibrarysUnload");
                         });

// The same on a thread of its own that ends before its message loop runs
// again: no other thread may call the game's exit, so its end (which the
// plug-ins' DllMain reports) keeps the game loaded for good, never exited,
// and the log says so; nothing of the ended thread stays in the tables.
struct EndingThread {
  DestroyFromEvent* test;
  bool destroyed;
  bool waited;
};

DWORD WINAPI RunGameAndEnd(void* parameter) {
  EndingThread* run = static_cast<EndingThread*>(parameter);
  DestroyFromEvent* test = run->test;
  test->StartOnThisThread();
  if (!test->RunOwnWindowGame()) return 1;
  run->destroyed = test->DispatchUntilGone();
  run->waited = GameThreads::KeptGameCount() == 1;
  GameThreads::ThreadEnded(GetCurrentThreadId());
  return 0;
}

TEST_F(DestroyFromEvent, AGameWaitingOnAThreadThatEndsStaysLoadedAndIsNeverExitedElsewhere) {
  EndingThread run = {this, false, false};
  HANDLE thread = CreateThread(nullptr, 0, &RunGameAndEnd, &run, 0, nullptr);
  ASSERT_NE(nullptr, thread);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 10000));
  DWORD code = 1;
  GetExitCodeThread(thread, &code);
  CloseHandle(thread);
  EXPECT_EQ(0u, code);
  EXPECT_TRUE(run.destroyed) << "the event never came";
  EXPECT_TRUE(run.waited);
  const char kKept[] = "Keep game dll loaded: its thread ended before the game could exit.";
  const DWORD start = GetTickCount();
  while (PluginLogText().find(kKept) == std::string::npos && GetTickCount() - start < 5000) {
    Sleep(10);
  }
  EXPECT_NE(std::string::npos, PluginLogText().find(kKept)) << PluginLogText();
  // Kept for good: still loaded a while later, and never exited.
  Sleep(300);
  EXPECT_EQ(1, GameThreads::KeptGameCount());
  EXPECT_NE(nullptr, GetModuleHandleA((folder + "game.dll").c_str()));
  const std::vector<std::string> log = SampleLog(folder);
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ((Events{"OwnWindow fire", "Callback fire", "OwnWindow returned"}),
            Events(log.end() - 3, log.end()));
  EXPECT_EQ(Events{"OnGameEvent(Own,w)"}, owner.events);
  EXPECT_EQ(std::string::npos, PluginLogText().find("Unload game dll."));
}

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
