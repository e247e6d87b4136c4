// The update phase's progress bar over a file system whose readiness and
// download counts a test sets.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "LoaderFakes.h"
#include "StubFileSystem.h"

namespace LoaderTests {
namespace {

// A download's size and how much of it has arrived; Info copies both into the caller's total and
// done.
struct Download {
  int total;
  int done;
};

// Readiness comes from ready and progress from downloads, both filled by the tests; every update
// request succeeds, and the file system always claims to be ready for an update.
class ProgressFileSystem : public TestFixtures::StubFileSystem {
 public:
  std::map<std::string, bool> ready;
  std::map<std::string, Download> downloads;
  // Returned as the update task count; the second test sets it to 0 once every name is ready, and
  // the update ends.
  int tasks = 1;

  bool IsReadyForUpdate() override { return true; }
  bool IsFileReady(const char* name) override { return Ready(name); }
  bool IsResourceGroupReady(const char* name) override { return Ready(name); }
  bool UpdateFile(const char*, const char*) override { return true; }
  bool UpdateResourceGroup(const char*, const char*) override { return true; }
  int GetUpdateTaskCount() override { return tasks; }
  bool GetFileUpdateInfo(const char* file, char* name, uint32_t size, int* total, int* done,
                         float* speed) override {
    return Info(file, name, size, total, done, speed);
  }
  bool GetResourceGroupUpdateInfo(const char* group, char* name, uint32_t size, int* total,
                                  int* done, float* speed) override {
    return Info(group, name, size, total, done, speed);
  }

 private:
  // operator[] inserts false for a name never set, so an unknown name reads as not ready.
  bool Ready(const char* name) { return ready[name]; }
  bool Info(const char* item, char* name, uint32_t size, int* total, int* done, float* speed) {
    auto found = downloads.find(item);
    // A name with no entry in downloads reports no update info.
    if (found == downloads.end()) return false;
    // snprintf cuts the name to size - 1 characters and terminates it.
    std::snprintf(name, size, "%s", item);
    *total = found->second.total;
    *done = found->second.done;
    *speed = 1;
    return true;
  }
};

// The lambda given to Wire captures nothing, so it reaches the fixture's file system through this
// pointer, set before Wire and cleared in TearDown.
ProgressFileSystem* g_fileSystem = nullptr;

class UpdateProgressTest : public testing::Test {
 protected:
  void SetUp() override {
    g_fileSystem = &fileSystem;
    // The name given as updaterFileName below reads as ready from the start; every other name
    // reads as not ready until a test marks it.
    fileSystem.ready["velmor.exe"] = true;
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    rig.system.dataFolder = temp;
    rig.system.moduleFolder = temp;
    rig.settings.updaterFileName = "velmor.exe";
    // Virtual, so a subclass's names go into the settings before Wire and Init read them.
    AddNames();
    rig.Wire([](const FileSystemParams*) -> FileSystem::IFileSystem* { return g_fileSystem; });
    // A failed ASSERT in SetUp ends the test before its body runs.
    ASSERT_TRUE(rig.loader.Init(L"", false, false));
    rig.loader.ShowLoader();
  }
  void TearDown() override { g_fileSystem = nullptr; }
  virtual void AddNames() {
    rig.settings.updateFiles.push_back({"one.dat", false});
    rig.settings.updateFiles.push_back({"two.dat", false});
    rig.settings.resourceGroups.push_back("maps");
  }
  // The pass that creates the file system, then the one that queues.
  void Queue() {
    rig.loader.Tick();
    rig.loader.Tick();
    // Only the configured files are counted here; resource groups are not.
    ASSERT_EQ(rig.settings.updateFiles.size(), rig.loader.pendingFiles().size());
  }
  // The latest value the view was shown, or 0 when none has been shown yet.
  float Progress() const { return rig.view.progress.empty() ? 0 : rig.view.progress.back(); }

  // Declared before rig, so it is built before rig and destroyed after it.
  ProgressFileSystem fileSystem;
  LoaderRig rig;
};

// The queueing pass asks every name (none is ready yet), and once more for
// the bar.
TEST_F(UpdateProgressTest, ReadyAndHalfDownloadedNamesAddTheirShares) {
  Queue();
  fileSystem.ready["one.dat"] = true;
  fileSystem.downloads["two.dat"] = Download{1000, 500};
  fileSystem.downloads["maps"] = Download{400, 100};
  rig.loader.Tick();
  // Each of the three names is worth a third: one.dat is ready (1/3), two.dat has 500 of 1000
  // (0.5/3), and maps has 100 of 400 (0.25/3), which sums to about 0.583.
  EXPECT_FLOAT_EQ(static_cast<float>(1.0 / 3 + 0.5 / 3 + 0.25 / 3), Progress());
}

// A name that became ready keeps its share on every later pass, counted
// once: passes without news leave the bar where it is, and the last names
// fill it and end the update.
TEST_F(UpdateProgressTest, AReadyNameKeepsItsShareUntilTheUpdateEnds) {
  Queue();
  fileSystem.ready["one.dat"] = true;
  rig.loader.Tick();
  const float third = static_cast<float>(1.0 / 3);
  EXPECT_FLOAT_EQ(third, Progress());
  // The loop below starts at shown - 1, so both the value before the 20 passes and every value
  // after them must stay at a third.
  const size_t shown = rig.view.progress.size();
  for (int pass = 0; pass < 20; ++pass) rig.loader.Tick();
  EXPECT_EQ(kLoaderUpdating, rig.loader.state());
  for (size_t i = shown - 1; i < rig.view.progress.size(); ++i)
    EXPECT_FLOAT_EQ(third, rig.view.progress[i]) << i;
  fileSystem.ready["two.dat"] = true;
  fileSystem.ready["maps"] = true;
  // All names ready and no tasks left: the next pass fills the bar and leaves kLoaderUpdating.
  fileSystem.tasks = 0;
  rig.loader.Tick();
  EXPECT_FLOAT_EQ(1.0f, Progress());
  EXPECT_NE(kLoaderUpdating, rig.loader.state());
}

TEST_F(UpdateProgressTest, ADownloadStartingOverNeverMovesTheBarBack) {
  // Set before Queue, so the queueing passes already see 900 of 1000; dropping it to 0 later must
  // not lower the bar.
  fileSystem.downloads["one.dat"] = Download{1000, 900};
  Queue();
  const float before = Progress();
  fileSystem.downloads["one.dat"] = Download{1000, 0};
  for (int pass = 0; pass < 5; ++pass) rig.loader.Tick();
  EXPECT_FLOAT_EQ(before, Progress());
  // Each value shown must be at least the one before it.
  for (size_t i = 1; i < rig.view.progress.size(); ++i)
    EXPECT_GE(rig.view.progress[i], rig.view.progress[i - 1]);
}

// A product of many names: one pass sums them all.
class ManyNamesProgressTest : public UpdateProgressTest {
 protected:
  void AddNames() override {
    for (int i = 0; i < kNames; ++i)
      rig.settings.updateFiles.push_back({Name(i), false});
  }
  static std::string Name(int i) { return "file" + std::to_string(i) + ".dat"; }
  static constexpr int kNames = 1000;
};

TEST_F(ManyNamesProgressTest, OnePassSumsEveryName) {
  Queue();
  // Every even index is ready, which is 500 of 1000 names and 0.5; Name(1) at 50 of 100 adds 0.5 /
  // 1000, so the expected value is 0.5005, and the 1e-5 tolerance allows for float sums.
  for (int i = 0; i < kNames; i += 2) fileSystem.ready[Name(i)] = true;
  fileSystem.downloads[Name(1)] = Download{100, 50};
  rig.loader.Tick();
  EXPECT_NEAR(0.5 + 0.5 / kNames, Progress(), 1e-5);
  for (int i = 0; i < kNames; ++i) fileSystem.ready[Name(i)] = true;
  rig.loader.Tick();
  EXPECT_NEAR(1.0f, Progress(), 1e-5);
}

}  // namespace
}  // namespace LoaderTests
