// A test program that crashes under the test session ends at once, with its
// exception as its exit status, instead of waiting in a debugger (or its
// crash dialog on the hidden display) until the test's time limit.
#include <windows.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace {

std::string ProgramFolder() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  const std::string file(path, length);
  return file.substr(0, file.find_last_of("\\/") + 1);
}

TEST(CrashExit, CrashingTestProgramEndsAtOnceWithItsException) {
  std::string command = "\"" + ProgramFolder() + "crashing_tests.exe\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  ASSERT_TRUE(CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &process))
      << GetLastError();
  CloseHandle(process.hThread);
  const DWORD started = GetTickCount();
  // Far below the test's own time limit: a debugger that waits for someone
  // would hold the program much longer than a crash takes.
  const DWORD waited = WaitForSingleObject(process.hProcess, 60000);
  const DWORD took = GetTickCount() - started;
  if (waited != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 1);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  ASSERT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), waited) << "still running after 60 s";
  EXPECT_EQ(static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION), code) << std::hex << code;
  RecordProperty("milliseconds", static_cast<int>(took));
  std::printf("the crashing program ended after %lu ms with status 0x%08lx\n", took, code);
}

}  // namespace
