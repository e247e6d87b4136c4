/*
 * Checks whether the launcher runs where it was started or moves into its run folder. SameFolder
 * must treat a folder's short, slash, trailing-separator and case spellings as one. RelocateSelf
 * reads the module and data folders from a fake system. It returns true to carry on in place. It
 * returns false when it has started the run folder's copy with the same command line, or when it
 * has no run folder to use. The copy tests work on real files.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

#include "../phases/LoaderFakes.h"
#include "RelocateSelf.h"

namespace {

std::string TempFolder(const char* name) {
  char base[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, base);
  // The process id keeps folders of parallel test runs apart; the trailing separator returned lets
  // callers append file names directly.
  std::string folder = std::string(base) + name + std::to_string(GetCurrentProcessId());
  CreateDirectoryA(folder.c_str(), nullptr);
  return folder + "\\";
}

TEST(SameFolderTest, SpellingsOfOneFolderAreEqual) {
  // The space gives the folder a short spelling that differs from its long one, where the volume
  // keeps 8.3 names.
  std::string folder = TempFolder("Velmor Relocate Folder");
  char shortName[MAX_PATH] = {};
  DWORD n = GetShortPathNameA(folder.c_str(), shortName, MAX_PATH);
  ASSERT_GT(n, 0u);
  EXPECT_TRUE(SameFolder(folder, shortName));
  std::string slashes = folder;
  for (char& c : slashes) c = c == '\\' ? '/' : c;
  EXPECT_TRUE(SameFolder(folder, slashes));
  // The same folder without its trailing backslash still matches.
  EXPECT_TRUE(SameFolder(folder, folder.substr(0, folder.size() - 1)));
  std::string upper = folder;
  for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(SameFolder(folder, upper));
  EXPECT_FALSE(SameFolder(folder, folder + "other\\"));
  RemoveDirectoryA(folder.c_str());
}

TEST(RelocateSelfTest, RunsInPlaceWhenTheProgramIsTheTarget) {
  LoaderTests::FakeSystem system;
  std::string folder = TempFolder("VelmorRelocateInPlace");
  system.dataFolder = folder;
  // A ".\" spelling of the data folder still counts as the same place, so nothing is started.
  system.moduleFolder = folder + ".\\";
  system.modulePath = folder + "velmor.exe";
  LoaderSettings settings;
  settings.runPlace = kRunPlaceLocalAppData;
  EXPECT_TRUE(RelocateSelf(L"/relogin", settings, &system));
  EXPECT_TRUE(system.started.empty());
  RemoveDirectoryA(folder.c_str());
}

TEST(RelocateSelfTest, CurrentDirectoryNeverRelocates) {
  LoaderTests::FakeSystem system;
  LoaderSettings settings;
  settings.runPlace = kRunPlaceCurrentDirectory;
  EXPECT_TRUE(RelocateSelf(L"", settings, &system));
  EXPECT_TRUE(system.started.empty());
}

TEST(RelocateSelfTest, ElsewhereStartsTheFileInTheRunFolderWithTheSameLine) {
  LoaderTests::FakeSystem system;
  std::string folder = TempFolder("VelmorRelocateTarget");
  system.dataFolder = folder;
  // The fake reports the target as present, so RelocateSelf starts it without copying.
  system.existing.push_back(folder + "velmor.exe");
  LoaderSettings settings;
  settings.runPlace = kRunPlaceLocalAppData;
  // False tells the caller to end because another process was started with the command line
  // unchanged.
  EXPECT_FALSE(RelocateSelf(L"/relogin x", settings, &system));
  ASSERT_EQ(1u, system.started.size());
  EXPECT_EQ(folder + "velmor.exe", system.started[0].first);
  EXPECT_EQ(L"/relogin x", system.started[0].second);
  RemoveDirectoryA(folder.c_str());
}

TEST(RelocateSelfTest, NoRunFolderEndsTheProcess) {
  LoaderTests::FakeSystem system;
  // An empty data folder means there is no run folder, which ends the process without starting
  // anything.
  system.dataFolder.clear();
  LoaderSettings settings;
  settings.runPlace = kRunPlaceInternetCache;
  EXPECT_FALSE(RelocateSelf(L"", settings, &system));
  EXPECT_TRUE(system.started.empty());
}

// The machine's files as they are on disk: the copy branch copies for real.
class DiskSystem : public LoaderTests::FakeSystem {
 public:
  // Directories do not count, so only a real file at the path blocks the copy.
  bool FileExists(const std::string& path) override {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  }
};

// A missing file yields an empty string, which fails the content checks.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A program in a download folder and a run folder that does not exist yet.
class RelocateCopyTest : public testing::Test {
 protected:
  void SetUp() override {
    download_ = TempFolder("VelmorRelocateDownload");
    // The "data\" level is not created, so RelocateSelf must create the run folder before copying.
    run_ = TempFolder("VelmorRelocateRun") + "data\\";
    system_.modulePath = download_ + "velmor setup.exe";
    system_.moduleFolder = download_;
    system_.dataFolder = run_;
    // The module's bytes are known text, so the copy can be checked by content.
    std::ofstream(system_.modulePath, std::ios::binary) << "the new launcher";
    settings_.runPlace = kRunPlaceLocalAppData;
    // The copy takes this name, not the module's own "velmor setup.exe".
    settings_.updaterFileName = "velmor_run.exe";
  }
  void TearDown() override {
    DeleteFileA(system_.modulePath.c_str());
    DeleteFileA((run_ + "velmor_run.exe").c_str());
    RemoveDirectoryA(run_.c_str());
    // Dropping the five characters of "data\" leaves the parent created by TempFolder.
    RemoveDirectoryA(run_.substr(0, run_.size() - 5).c_str());
    RemoveDirectoryA(download_.c_str());
  }
  std::string download_, run_;
  DiskSystem system_;
  LoaderSettings settings_;
};

TEST_F(RelocateCopyTest, CopiesItselfIntoTheNewRunFolderAndStartsTheCopy) {
  // Quotes and spaces in the command line must reach the started copy verbatim.
  EXPECT_FALSE(RelocateSelf(L"/relogin \"C:/a b/x\"", settings_, &system_));
  EXPECT_EQ("the new launcher", ReadFile(run_ + "velmor_run.exe"));
  ASSERT_EQ(1u, system_.started.size());
  EXPECT_EQ(run_ + "velmor_run.exe", system_.started[0].first);
  EXPECT_EQ(L"/relogin \"C:/a b/x\"", system_.started[0].second);
}

TEST_F(RelocateCopyTest, AFileAlreadyInTheRunFolderIsStartedNotReplaced) {
  CreateDirectoryA(run_.c_str(), nullptr);
  std::ofstream(run_ + "velmor_run.exe", std::ios::binary) << "an older launcher";
  EXPECT_FALSE(RelocateSelf(L"", settings_, &system_));
  EXPECT_EQ("an older launcher", ReadFile(run_ + "velmor_run.exe"));
  ASSERT_EQ(1u, system_.started.size());
  EXPECT_EQ(run_ + "velmor_run.exe", system_.started[0].first);
}

TEST_F(RelocateCopyTest, ACopyThatFailsStartsNothing) {
  // Without a source file the copy fails, and no half-made target or start may follow.
  DeleteFileA(system_.modulePath.c_str());
  EXPECT_FALSE(RelocateSelf(L"", settings_, &system_));
  EXPECT_FALSE(system_.FileExists(run_ + "velmor_run.exe"));
  EXPECT_TRUE(system_.started.empty());
}

}  // namespace
