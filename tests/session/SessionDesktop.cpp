// session_desktop [seconds]
//   Uses the session's desktop and keeps using it for that many seconds, or
//   until the session ends when no time is given; prints "desktop held" once
//   the desktop is there.
//
// Wine starts the desktop's own process for the first program that needs it,
// and that process inherits the program's error output. A test program that
// started it would leave its output open for as long as the desktop lives,
// which is as long as any program of the session uses it: the test runner
// would wait for the end of that output long after the test had ended. The
// session starts the desktop through this program first, with output that
// no one waits for, and keeps it for the whole session.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  const long seconds = argc > 1 ? std::atol(argv[1]) : -1;
  if (!GetDesktopWindow()) {
    std::printf("no desktop\n");
    return 1;
  }
  std::printf("desktop held\n");
  std::fflush(stdout);
  const DWORD start = GetTickCount();
  for (;;) {
    DWORD wait = INFINITE;
    if (seconds >= 0) {
      const DWORD passed = GetTickCount() - start;
      const DWORD total = static_cast<DWORD>(seconds) * 1000;
      if (passed >= total) break;
      wait = total - passed;
    }
    if (MsgWaitForMultipleObjects(0, nullptr, FALSE, wait, QS_ALLINPUT) == WAIT_OBJECT_0) {
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }
  }
  return 0;
}
