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

// Every test seam is named "...ForTesting"; the rest are the switches a
// test sets in the environment and the launcher's ways to take its
// configuration from anything but its own resources.
const char* const kTestFlavourOnly[] = {
    "ForTesting",      "VELMOR_TEST_",    "velmor_test.xml", "LoadConfigFile",
    "LoadStringsFile", "LoadConfigText",  "LoadStringsText",
};

TEST(ShippedBinaries, HoldNothingOnlyATestFlavourMay) {
  for (const std::string& binary : BuiltFiles(SHIPPED_BINARIES)) {
    for (const std::string& path : {binary, binary + ".debug"}) {
      const std::string bytes = Bytes(path);
      ASSERT_FALSE(bytes.empty()) << path;
      for (const char* marker : kTestFlavourOnly)
        EXPECT_EQ(std::string::npos, bytes.find(marker)) << path << ": " << marker;
    }
  }
}

struct FlavourCase {
  const char* binaries;
  std::vector<const char*> markers;
};

TEST(ShippedBinaries, TheTestFlavoursHoldWhatTheyAreFor) {
  const FlavourCase cases[] = {
      {GAMEHOST_TEST_FLAVOURS,
       {"SetFileSystemFactoryForTesting", "SetShellFoldersForTesting", "VELMOR_TEST_ADMINISTRATOR"}},
      {LAUNCHER_TEST_FLAVOUR, {"velmor_test.xml"}},
  };
  for (const FlavourCase& c : cases) {
    for (const std::string& path : BuiltFiles(c.binaries)) {
      const std::string bytes = Bytes(path);
      ASSERT_FALSE(bytes.empty()) << path;
      for (const char* marker : c.markers)
        EXPECT_NE(std::string::npos, bytes.find(marker)) << path << ": " << marker;
    }
  }
}

}  // namespace
