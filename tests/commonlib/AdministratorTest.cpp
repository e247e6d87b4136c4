// The administrator answer and its test seam; no test seam in a shipped
// binary.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "Administrator.h"

namespace {

class AdministratorTest : public ::testing::Test {
 protected:
  void TearDown() override {
    SetAdministratorAnswerForTesting(-1);
    SetEnvironmentVariableA("VELMOR_TEST_ADMINISTRATOR", nullptr);
  }
};

TEST_F(AdministratorTest, SeamChoosesTheAnswer) {
  SetAdministratorAnswerForTesting(0);
  EXPECT_FALSE(IsAdministrator());
  SetAdministratorAnswerForTesting(1);
  EXPECT_TRUE(IsAdministrator());
}

TEST_F(AdministratorTest, EnvironmentChoosesWhenTheSeamIsUnset) {
  SetEnvironmentVariableA("VELMOR_TEST_ADMINISTRATOR", "0");
  EXPECT_FALSE(IsAdministrator());
  SetEnvironmentVariableA("VELMOR_TEST_ADMINISTRATOR", "1");
  EXPECT_TRUE(IsAdministrator());
  SetAdministratorAnswerForTesting(0);
  EXPECT_FALSE(IsAdministrator()) << "the seam wins over the environment";
}

TEST_F(AdministratorTest, WithoutSeamTheSystemAnswers) {
  // Wine answers every membership test with yes.
  EXPECT_TRUE(IsAdministrator());
  SetEnvironmentVariableA("VELMOR_TEST_ADMINISTRATOR", "maybe");
  EXPECT_TRUE(IsAdministrator()) << "an unknown setting is ignored";
}

// The paths of a list "a|b|c" of built files, seen through Wine's Z: drive.
std::vector<std::string> BuiltFiles(const char* list) {
  std::vector<std::string> files;
  std::stringstream stream(list);
  std::string path;
  while (std::getline(stream, path, '|')) files.push_back("Z:" + path);
  return files;
}

bool FileHolds(const std::string& path, const std::string& text, bool* read) {
  std::ifstream file(path, std::ios::binary);
  *read = static_cast<bool>(file);
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  *read = *read && !bytes.empty();
  return bytes.find(text) != std::string::npos;
}

TEST(AdministratorSwitch, ShippedBinariesDoNotReadItAndTheTestFlavoursDo) {
  for (const std::string& path : BuiltFiles(SHIPPED_BINARIES)) {
    bool read = false;
    EXPECT_FALSE(FileHolds(path, "VELMOR_TEST_", &read)) << path;
    EXPECT_TRUE(read) << path;
  }
  for (const std::string& path : BuiltFiles(TEST_FLAVOUR_BINARIES)) {
    bool read = false;
    EXPECT_TRUE(FileHolds(path, "VELMOR_TEST_ADMINISTRATOR", &read)) << path;
    EXPECT_TRUE(read) << path;
  }
}

// Every test seam of the code is named "...ForTesting". A shipped binary
// carries none: not in the binary, nor in the debug information split off
// beside it, which would name any seam compiled in (or declared in a class
// it uses). The test flavours do carry those of the game host.
TEST(TestSeams, ShippedBinariesCarryNoneAndTheTestFlavoursDo) {
  for (const std::string& binary : BuiltFiles(SHIPPED_BINARIES)) {
    for (const std::string& path : {binary, binary + ".debug"}) {
      bool read = false;
      EXPECT_FALSE(FileHolds(path, "ForTesting", &read)) << path;
      EXPECT_TRUE(read) << path;
    }
  }
  for (const std::string& path : BuiltFiles(TEST_FLAVOUR_BINARIES)) {
    for (const char* seam : {"SetFileSystemFactoryForTesting", "SetShellFoldersForTesting"}) {
      bool read = false;
      EXPECT_TRUE(FileHolds(path, seam, &read)) << path << ": " << seam;
      EXPECT_TRUE(read) << path;
    }
  }
}

}  // namespace
