/*
 * Tests FileSystem::Thread through a Gate shared with the callback WaitAtGate, which records its
 * thread's id, raises a run count and then blocks on the gate's event until the test sets it.
 * Setting the event before Start lets the callback return at once; setting it later keeps the
 * thread alive while a second Start or the running count is checked. The last test loads
 * thread_holder.dll, frees it while the thread started there still runs, and checks that the
 * module stays mapped until that thread is released.
 */
#include "base/Thread.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

// The event is manual-reset and starts unset: once set it stays set, so every later wait on it
// returns at once, as the second run in StartsAgainAfterJoin needs. The handle is closed with the
// Gate, so a Gate must outlive any thread waiting on it.
struct Gate {
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  LONG runs = 0;
  DWORD threadId = 0;
  ~Gate() { CloseHandle(release); }
};

void WaitAtGate(void* argument) {
  Gate* gate = static_cast<Gate*>(argument);
  gate->threadId = GetCurrentThreadId();
  // The id is stored before the interlocked increment, which is a full barrier, so a reader that
  // sees runs above 0 finds threadId already set.
  InterlockedIncrement(&gate->runs);
  WaitForSingleObject(gate->release, INFINITE);
}

// Waits, bounded, until the thread that ran the callback has ended: its
// callback has returned and the system has let the thread go.
bool WaitUntilThreadEnded(Gate& gate) {
  const DWORD start = GetTickCount();
  // Exchanging 0 for 0 reads runs atomically without ever changing it; the unsigned tick
  // difference stays right when the tick count wraps.
  while (InterlockedCompareExchange(&gate.runs, 0, 0) == 0) {
    if (GetTickCount() - start > 10000) return false;
    Sleep(1);
  }
  // The thread is found by its id, so this wait needs no handle from FileSystem::Thread and shows
  // only whether the system thread itself has ended.
  HANDLE ran = OpenThread(SYNCHRONIZE, FALSE, gate.threadId);
  // Gone already is ended too: the id no longer names a thread.
  if (ran == nullptr) return true;
  const bool ended = WaitForSingleObject(ran, 10000) == WAIT_OBJECT_0;
  CloseHandle(ran);
  return ended;
}

TEST(Thread, RunsTheCallbackOnAnotherThreadAndJoins) {
  Gate gate;
  SetEvent(gate.release);
  FileSystem::Thread thread;
  ASSERT_TRUE(thread.Start(WaitAtGate, &gate));
  thread.Join();
  EXPECT_EQ(gate.runs, 1);
  EXPECT_NE(gate.threadId, GetCurrentThreadId());
  EXPECT_FALSE(thread.IsStarted());
}

TEST(Thread, RefusesASecondStartWhileHoldingAThread) {
  Gate gate;
  FileSystem::Thread thread;
  ASSERT_TRUE(thread.Start(WaitAtGate, &gate));
  EXPECT_FALSE(thread.Start(WaitAtGate, &gate));
  SetEvent(gate.release);
  thread.Join();
  EXPECT_EQ(gate.runs, 1);
}

TEST(Thread, AFinishedButUnjoinedThreadStillRefusesAStart) {
  Gate gate;
  SetEvent(gate.release);
  FileSystem::Thread thread;
  ASSERT_TRUE(thread.Start(WaitAtGate, &gate));
  ASSERT_TRUE(WaitUntilThreadEnded(gate));
  EXPECT_FALSE(thread.Start(WaitAtGate, &gate));
  thread.Join();
}

TEST(Thread, StartsAgainAfterJoin) {
  Gate gate;
  SetEvent(gate.release);
  FileSystem::Thread thread;
  ASSERT_TRUE(thread.Start(WaitAtGate, &gate));
  thread.Join();
  ASSERT_TRUE(thread.Start(WaitAtGate, &gate));
  thread.Join();
  EXPECT_EQ(gate.runs, 2);
}

TEST(Thread, JoinWithoutAThreadReturnsAtOnce) {
  FileSystem::Thread thread;
  thread.Join();
  thread.Join();
  EXPECT_FALSE(thread.IsStarted());
}

TEST(Thread, NullCallbackStillGivesAJoinableThread) {
  FileSystem::Thread thread;
  ASSERT_TRUE(thread.Start(nullptr, nullptr));
  thread.Join();
}

TEST(Thread, CountsAsRunningFromStartUntilItHasEnded) {
  const int before = FileSystem::Thread::RunningCount();
  Gate gate;
  FileSystem::Thread thread;
  ASSERT_TRUE(thread.Start(WaitAtGate, &gate));
  EXPECT_EQ(before + 1, FileSystem::Thread::RunningCount());
  SetEvent(gate.release);
  thread.Join();
  EXPECT_EQ(before, FileSystem::Thread::RunningCount());
}

TEST(Thread, DestructorJoins) {
  Gate gate;
  {
    // The Gate is declared outside this scope, so its event is still open while the destructor
    // waits for the thread to return.
    FileSystem::Thread thread;
    ASSERT_TRUE(thread.Start(WaitAtGate, &gate));
    SetEvent(gate.release);
  }
  EXPECT_EQ(gate.runs, 1);
}

}  // namespace

namespace {

typedef int (*StartHeldThreadFunction)(HANDLE releaseEvent);

std::string ProgramFolder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path);
  return folder.substr(0, folder.find_last_of("\\/") + 1);
}

bool WaitUntilUnmapped(const char* name, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  while (GetModuleHandleA(name) != nullptr) {
    if (GetTickCount() - start > timeoutMs) return false;
    Sleep(1);
  }
  return true;
}

}  // namespace

// A host may free the library while one of its threads still runs (a
// browser that unloads the plug-in): the thread holds the library until it
// has left its code, and the library goes once the thread has ended.
TEST(Thread, HoldsItsLibraryUntilItHasLeftTheLibrarysCode) {
  const char kLibrary[] = "thread_holder.dll";
  HMODULE module = LoadLibraryA((ProgramFolder() + kLibrary).c_str());
  ASSERT_NE(nullptr, module);
  auto start = reinterpret_cast<StartHeldThreadFunction>(
      reinterpret_cast<void*>(GetProcAddress(module, "StartHeldThread")));
  ASSERT_NE(nullptr, start);
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_EQ(1, start(release));
  // This drops only the test's own reference; the module stays mapped here just if the running
  // thread holds one of its own.
  FreeLibrary(module);
  EXPECT_NE(nullptr, GetModuleHandleA(kLibrary)) << "the running thread's library went";
  SetEvent(release);
  EXPECT_TRUE(WaitUntilUnmapped(kLibrary, 10000)) << "the ended thread left its library loaded";
  CloseHandle(release);
}
