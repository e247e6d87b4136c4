// A library linked as the plug-ins are, loaded, made to throw and to keep a
// buffer in the file system's shared pool, and unloaded, again and again, as
// a browser loads a plug-in for each page: no cycle keeps a TLS index, a
// handle or heap memory of the process. Threads that
// end after throwing in it, or while holding its message hook, leave
// nothing behind.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "PluginVisit.h"

namespace {

typedef int(__cdecl* ThrowFunction)(int);
typedef int(__cdecl* CountFunction)();

std::string ProbePath() { return std::string("Z:") + RUNTIME_PROBE_DLL; }

class LoadedProbe {
 public:
  LoadedProbe() : module_(LoadLibraryA(ProbePath().c_str())) {}
  ~LoadedProbe() {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  bool Loaded() const { return module_ != nullptr; }
  int Throw(int round) const { return Function<ThrowFunction>("ProbeThrow")(round); }
  int TakeHook() const { return Function<CountFunction>("ProbeTakeHook")(); }
  int KeepDecodeBuffer() const { return Function<CountFunction>("ProbeDecodeBuffer")(); }
  int HookThreads() const { return Function<CountFunction>("ProbeHookThreads")(); }

 private:
  LoadedProbe(const LoadedProbe&) = delete;
  LoadedProbe& operator=(const LoadedProbe&) = delete;

  template <typename F>
  F Function(const char* name) const {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
  }

  HMODULE module_;
};

TEST(RuntimeLoads, LoadThrowAndDecodeUnloadCyclesKeepNoTlsIndexHandleOrHeap) {
  const int kWarmUp = 5;
  const int kCycles = 1200;
  PluginVisit::ProcessHoldings afterWarmUp = {};
  for (int cycle = 0; cycle < kWarmUp + kCycles; ++cycle) {
    if (cycle == kWarmUp) afterWarmUp = PluginVisit::ProcessHoldings::Now();
    LoadedProbe probe;
    ASSERT_TRUE(probe.Loaded()) << "cycle " << cycle;
    ASSERT_EQ(0, probe.Throw(cycle)) << "cycle " << cycle;
    ASSERT_EQ(1, probe.KeepDecodeBuffer()) << "cycle " << cycle;
  }
  const PluginVisit::ProcessHoldings atEnd = PluginVisit::ProcessHoldings::Now();
  std::printf("after warm-up: %s\nafter %d cycles: %s\n", afterWarmUp.Describe().c_str(), kCycles,
              atEnd.Describe().c_str());
  EXPECT_TRUE(PluginVisit::KeepsWithin(afterWarmUp, atEnd, kCycles, 4, 64));
}

struct ThreadWork {
  const LoadedProbe* probe;
  bool takeHook;
  int result;
};

DWORD WINAPI RunOnce(void* parameter) {
  auto* work = static_cast<ThreadWork*>(parameter);
  work->result = work->takeHook ? work->probe->TakeHook() : work->probe->Throw(7);
  return 0;
}

// Runs one thread that does the work once and waits until it has ended.
::testing::AssertionResult RunThreadToEnd(ThreadWork* work) {
  HANDLE thread = CreateThread(nullptr, 0, &RunOnce, work, 0, nullptr);
  if (thread == nullptr) return ::testing::AssertionFailure() << "no thread";
  const DWORD waited = WaitForSingleObject(thread, 10000);
  CloseHandle(thread);
  if (waited != WAIT_OBJECT_0) return ::testing::AssertionFailure() << "the thread did not end";
  return ::testing::AssertionSuccess();
}

TEST(RuntimeLoads, ThreadsThatThrowOnceAndEndLeaveNoExceptionRecord) {
  LoadedProbe probe;
  ASSERT_TRUE(probe.Loaded());
  const int kWarmUp = 5;
  const int kThreads = 1000;
  PluginVisit::HeapUse afterWarmUp = {0, 0};
  for (int i = 0; i < kWarmUp + kThreads; ++i) {
    if (i == kWarmUp) afterWarmUp = PluginVisit::BusyHeap();
    ThreadWork work = {&probe, false, -1};
    ASSERT_TRUE(RunThreadToEnd(&work)) << "thread " << i;
    ASSERT_EQ(0, work.result) << "thread " << i;
  }
  const PluginVisit::HeapUse atEnd = PluginVisit::BusyHeap();
  std::printf("%d threads: %zu -> %zu heap blocks, %zu -> %zu bytes\n", kThreads,
              afterWarmUp.blocks, atEnd.blocks, afterWarmUp.bytes, atEnd.bytes);
  // One record a thread would be a block a thread.
  EXPECT_LT(atEnd.blocks, afterWarmUp.blocks + kThreads / 10);
}

TEST(RuntimeLoads, AThreadThatEndsHoldingTheHookLeavesNoEntryForALaterThread) {
  LoadedProbe probe;
  ASSERT_TRUE(probe.Loaded());
  ASSERT_EQ(0, probe.HookThreads());
  for (int i = 0; i < 3; ++i) {
    ThreadWork work = {&probe, true, -1};
    ASSERT_TRUE(RunThreadToEnd(&work));
    ASSERT_EQ(1, work.result) << "the thread took no hook";
  }
  EXPECT_EQ(0, probe.HookThreads());
}

LRESULT CALLBACK PassOn(int code, WPARAM removal, LPARAM message) {
  return CallNextHookEx(nullptr, code, removal, message);
}

DWORD WINAPI InstallHookAndEnd(void* hook) {
  *static_cast<HHOOK*>(hook) =
      SetWindowsHookExW(WH_GETMESSAGE, &PassOn, nullptr, GetCurrentThreadId());
  return 0;
}

// Why a thread's end only forgets its hook (the library's DllMain runs under
// the loader lock, no place for a call into the window manager): the system
// removes the hooks of a thread as the thread ends, so the handle of one
// names no hook afterwards.
TEST(RuntimeLoads, TheSystemRemovesTheHookOfAThreadAsTheThreadEnds) {
  HHOOK hook = nullptr;
  HANDLE thread = CreateThread(nullptr, 0, &InstallHookAndEnd, &hook, 0, nullptr);
  ASSERT_NE(nullptr, thread);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 10000));
  CloseHandle(thread);
  ASSERT_NE(nullptr, hook);
  EXPECT_FALSE(UnhookWindowsHookEx(hook));
}

}  // namespace
