// The C++ runtime's per-thread exception record that the plug-in libraries
// keep themselves: this program links it in place of the runtime's own, as
// the libraries do, and throws, catches, rethrows and nests exceptions on
// several threads at once.
#include <windows.h>

#include <gtest/gtest.h>

#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Counts the exceptions in flight while a destructor runs during unwinding.
struct UnwindWitness {
  int* seen;
  ~UnwindWitness() { *seen = std::uncaught_exceptions(); }
};

// One round of everything the record serves; the number of checks that
// failed.
int ExceptionRound(int round) {
  int failures = 0;
  int inFlight = -1;
  try {
    UnwindWitness witness{&inFlight};
    throw std::runtime_error("first " + std::to_string(round));
  } catch (const std::runtime_error& error) {
    failures += std::string(error.what()) != "first " + std::to_string(round);
    // A second exception while the first is caught: both stay apart.
    try {
      throw round;
    } catch (int value) {
      failures += value != round;
    }
    failures += std::current_exception() == nullptr;
  }
  failures += inFlight != 1;
  failures += std::uncaught_exceptions() != 0;
  std::exception_ptr kept;
  try {
    try {
      throw std::logic_error("inner");
    } catch (...) {
      throw;  // rethrow
    }
  } catch (const std::logic_error&) {
    kept = std::current_exception();
  }
  try {
    std::rethrow_exception(kept);
  } catch (const std::logic_error& error) {
    failures += std::string(error.what()) != "inner";
  }
  failures += std::current_exception() != nullptr;
  return failures;
}

DWORD WINAPI RunRounds(void* failures) {
  for (int round = 0; round < 200; ++round) *static_cast<int*>(failures) += ExceptionRound(round);
  return 0;
}

TEST(ExceptionGlobals, ThrowCatchRethrowAndNestingWorkOnEveryThreadAtOnce) {
  EXPECT_EQ(0, ExceptionRound(0));
  const int kThreads = 8;
  std::vector<HANDLE> threads;
  std::vector<int> failures(kThreads, 0);
  for (int i = 0; i < kThreads; ++i) {
    threads.push_back(CreateThread(nullptr, 0, &RunRounds, &failures[i], 0, nullptr));
    ASSERT_NE(nullptr, threads.back());
  }
  for (HANDLE thread : threads) {
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 60000));
    CloseHandle(thread);
  }
  for (int i = 0; i < kThreads; ++i) EXPECT_EQ(0, failures[i]) << "thread " << i;
}

}  // namespace
