// Test main of every target test binary.
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>

#include <gtest/gtest.h>

namespace {

// Tells the runner that the program got as far as its main: a failure
// before this point was Wine's while starting the process, not the test's.
void MarkStarted() {
  const char* mark = getenv("VELMOR_START_MARK");
  if (mark == nullptr || *mark == '\0') return;
  if (FILE* file = fopen(mark, "wb")) {
    fputs("started\n", file);
    fclose(file);
  }
}

}  // namespace

int main(int argc, char** argv) {
  MarkStarted();
  // Keep newlines as they are under Wine, so that CTest reads test lists.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
