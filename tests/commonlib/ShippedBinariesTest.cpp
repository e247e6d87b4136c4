// What only a test flavour may hold is in none of the shipped binaries: not
// in the binary, nor in the debug information split off beside it, which
// names every function compiled in (and every member of a class it uses).
// The test flavours are read too, so that a marker that no longer names
// anything fails here instead of passing unread.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The paths of a list "a|b|c" of built files, seen through Wine's Z: drive.
std::vector<std::string> BuiltFiles(const char* list) {
  std::vector<std::string> files;
  std::stringstream stream(list);
  std::string path;
  while (std::getline(stream, path, '|')) files.push_back("Z:" + path);
  return files;
}

// The file's bytes; empty when it cannot be read.
std::string Bytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// What only a test flavour may hold, and the test flavours that hold it:
// the game host's test seams ("...ForTesting") and the administrator test's
// switch in the environment; the launcher's configuration from a file and
// the accessors that only tests call, which its test-seam flavour alone
// declares. A member with a common name is looked for by its qualified,
// mangled name, which the symbol table and the debug information carry
// ("10HttpClient7Running" is in "_ZN10HttpClient7RunningEv").
struct Marker {
  const char* text;
  const char* flavours;
};

const Marker kTestFlavourOnly[] = {
    {"ForTesting", GAMEHOST_TEST_FLAVOURS},
    {"SetFileSystemFactoryForTesting", GAMEHOST_TEST_FLAVOURS},
    {"SetShellFoldersForTesting", GAMEHOST_TEST_FLAVOURS},
    {"VELMOR_TEST_", GAMEHOST_TEST_FLAVOURS},
    {"VELMOR_TEST_ADMINISTRATOR", GAMEHOST_TEST_FLAVOURS},
    {"velmor_test.xml", LAUNCHER_TEST_FLAVOUR},
    {"SetTotalTimeout", LAUNCHER_TEST_FLAVOUR},
    {"10HttpClient7Running", LAUNCHER_TEST_FLAVOUR},
    {"6LogMgr6IsOpen", LAUNCHER_TEST_FLAVOUR},
    {"6LogMgr7GetPath", LAUNCHER_TEST_FLAVOUR},
    {"LoaderWindowHandle", LAUNCHER_TEST_FLAVOUR},
};

TEST(ShippedBinaries, HoldNothingOnlyATestFlavourMay) {
  for (const std::string& binary : BuiltFiles(SHIPPED_BINARIES)) {
    for (const std::string& path : {binary, binary + ".debug"}) {
      const std::string bytes = Bytes(path);
      ASSERT_FALSE(bytes.empty()) << path;
      for (const Marker& marker : kTestFlavourOnly)
        EXPECT_EQ(std::string::npos, bytes.find(marker.text)) << path << ": " << marker.text;
    }
  }
}

// Every marker names something: a marker that names nothing any more would
// pass the test above unread.
TEST(ShippedBinaries, TheTestFlavoursHoldWhatTheyAreFor) {
  for (const Marker& marker : kTestFlavourOnly) {
    for (const std::string& path : BuiltFiles(marker.flavours)) {
      const std::string bytes = Bytes(path);
      ASSERT_FALSE(bytes.empty()) << path;
      EXPECT_NE(std::string::npos, bytes.find(marker.text)) << path << ": " << marker.text;
    }
  }
}

}  // namespace
