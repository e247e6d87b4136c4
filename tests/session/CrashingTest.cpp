// A test program whose only test crashes: started by the session's own test,
// never by CTest. It runs on the shared test main, as every test program does.
#include <gtest/gtest.h>

TEST(Crashing, WritesThroughANullPointer) {
  volatile int* nowhere = nullptr;
  *nowhere = 1;
}
