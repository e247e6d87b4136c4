// Test main of every target test binary.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>

#include <gtest/gtest.h>

namespace {

// Milliseconds since this process was created.
unsigned long long ProcessAgeMs() {
  FILETIME created, exited, kernel, user, now;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER from, to;
  from.LowPart = created.dwLowDateTime;
  from.HighPart = created.dwHighDateTime;
  to.LowPart = now.dwLowDateTime;
  to.HighPart = now.dwHighDateTime;
  return to.QuadPart > from.QuadPart ? (to.QuadPart - from.QuadPart) / 10000 : 0;
}

// Tells the runner how far the program got and when: a failure before
// "started" was Wine's while starting the process, not the test's, and a
// slow run says whether its time went before main, in the tests or after.
void Mark(const char* stage, const char* mode) {
  const char* mark = getenv("VELMOR_START_MARK");
  if (mark == nullptr || *mark == '\0') return;
  if (FILE* file = fopen(mark, mode)) {
    fprintf(file, "%s %llu\n", stage, ProcessAgeMs());
    fclose(file);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Mark("started", "wb");
  // Keep newlines as they are under Wine, so that CTest reads test lists.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  Mark("returned", "ab");
  return result;
}
