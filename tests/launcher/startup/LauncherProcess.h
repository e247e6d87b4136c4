// A launcher as a process of its own: started by the test, or found by its
// main window when another launcher started it; what it left in its files.
#pragma once

#include <windows.h>

#include <string>

namespace LauncherTests {

// The folder of the test program, with a closing backslash.
std::wstring TestFolder();
// A shell folder with a closing backslash.
std::wstring ShellFolder(int csidl);
// The product's data folder in the local application data.
std::wstring DataFolder(const std::wstring& product);

std::string ReadText(const std::wstring& path);

// Polls the condition every 20 ms until it holds or timeoutMs have passed.
template <typename Condition>
bool WaitUntil(Condition condition, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  while (!condition()) {
    if (GetTickCount() - start >= timeoutMs) return condition();
    Sleep(20);
  }
  return true;
}

// The launcher's main window ("VelMorClient") of the process, or of any
// process for 0; null when there is none.
HWND FindLauncherWindow(DWORD processId);

class LauncherProcess {
 public:
  // Starts program with the command line's arguments in folder.
  LauncherProcess(const std::wstring& program, const std::wstring& arguments,
                  const std::wstring& folder);
  // The process that owns the window.
  explicit LauncherProcess(HWND window);
  // Ends a process still running at the end of a test.
  ~LauncherProcess();
  LauncherProcess(const LauncherProcess&) = delete;
  LauncherProcess& operator=(const LauncherProcess&) = delete;

  bool Ok() const { return process_ != nullptr; }
  DWORD Id() const { return processId_; }
  // The thread that runs the launcher's loops.
  DWORD MainThreadId() const { return threadId_; }
  // The exit code, or -2 when the process did not end in time.
  long ExitCode(DWORD timeoutMs);

 private:
  HANDLE process_ = nullptr;
  DWORD processId_ = 0;
  DWORD threadId_ = 0;
};

// Whether a launcher log is whole: no NUL byte, its first line and every
// line prefix at the start of a line, CR LF at the end. Says what is wrong.
bool LogLinesAreWhole(const std::string& log, std::string* problem);

}  // namespace LauncherTests
