// A host whose game thread ended while the host lived on: the container lets
// go of the host later, from another thread. The game can no longer be
// exited on its own thread, and no other thread may exit it: it stays loaded
// for good, and the log says so. Windows hands the ended thread's id to a
// later thread; that thread is not the game's and must not finish it either.
// Runs under Wine's heap checking (see CMakeLists.txt).
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GameLoaderFixture.h"
#include "GameThreads.h"

using namespace GameHostTest;

namespace {

class EndedGameThread : public GameLoaderFixture {
 public:
  // On the game's thread: the host runs the sample game there, and the
  // thread ends as the plug-ins' DllMain reports it, leaving the host alive.
  bool RunGameHere() {
    Start();
    if (!NameProduct() || !InstallSampleGame(folder, "game", "") || !loader->RunGame(L"")) {
      return false;
    }
    GameThreads::ThreadEnded(GetCurrentThreadId());
    return true;
  }
};

struct GameThreadRun {
  EndedGameThread* test;
  bool ran;
};

DWORD WINAPI RunGameAndEnd(void* parameter) {
  GameThreadRun* run = static_cast<GameThreadRun*>(parameter);
  run->ran = run->test->RunGameHere();
  return 0;
}

struct LaterThread {
  DWORD endedId;
  bool sameId;
};

// A later thread of the process; the one that gets the ended thread's id
// looks at its games, as a browser thread does from NP_Shutdown.
DWORD WINAPI LookIfSameId(void* parameter) {
  LaterThread* later = static_cast<LaterThread*>(parameter);
  if (GetCurrentThreadId() != later->endedId) return 0;
  later->sameId = true;
  GameThreads::FinishReady();
  return 0;
}

TEST_F(EndedGameThread, ItsGameIsKeptAndNotExitedByALaterThreadWithItsId) {
  GameThreadRun run = {this, false};
  DWORD gameThreadId = 0;
  HANDLE thread = CreateThread(nullptr, 0, &RunGameAndEnd, &run, 0, &gameThreadId);
  ASSERT_NE(nullptr, thread);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 10000));
  CloseHandle(thread);
  ASSERT_TRUE(run.ran);
  // The container lets go of the host from this thread.
  loader.reset();
  std::vector<std::string> log = SampleLog(folder);
  EXPECT_EQ(0, std::count(log.begin(), log.end(), std::string("Exit")));
  // Threads come and go until one gets the ended thread's id.
  LaterThread later = {gameThreadId, false};
  for (int i = 0; i < 5000 && !later.sameId; ++i) {
    HANDLE next = CreateThread(nullptr, 0, &LookIfSameId, &later, 0, nullptr);
    ASSERT_NE(nullptr, next);
    WaitForSingleObject(next, INFINITE);
    CloseHandle(next);
  }
  ASSERT_TRUE(later.sameId) << "no later thread got the ended thread's id";
  log = SampleLog(folder);
  EXPECT_EQ(0, std::count(log.begin(), log.end(), std::string("Exit")))
      << "the game was exited on a thread other than its own";
  EXPECT_NE(nullptr, GetModuleHandleA((folder + "game.dll").c_str()));
  const char kKept[] = "Keep game dll loaded: its thread ended before the game could exit.";
  const DWORD start = GetTickCount();
  while (PluginLogText().find(kKept) == std::string::npos && GetTickCount() - start < 3000) {
    Sleep(10);
  }
  EXPECT_NE(std::string::npos, PluginLogText().find(kKept)) << PluginLogText();
}

}  // namespace
