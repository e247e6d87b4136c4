// How the update phase ends besides a finished update: a file system that
// reports Disabled or Error before it is ready, and the restart after a
// self-update, which hands the log over to the new launcher.
#include <gtest/gtest.h>

#include "LoaderFakes.h"
#include "StubFileSystem.h"

namespace LoaderTests {
namespace {

// A file system that is never ready and reports the state a test sets.
class StateFileSystem : public TestFixtures::StubFileSystem {
 public:
  bool IsReadyForUpdate() override { return false; }
  int GetUpdateState() override { return state; }
  void Release() override { ++releases; }
  int state = 1;
  int releases = 0;
};

StateFileSystem* g_stateFileSystem = nullptr;

struct StateCase {
  const char* name;
  int state;
  bool failed;
  const char* message;  // shown for the state; empty: none
};

class UpdateStateTest : public testing::TestWithParam<StateCase> {
 protected:
  void SetUp() override {
    g_stateFileSystem = &fileSystem;
    rig.Wire([](const FileSystemParams*) -> FileSystem::IFileSystem* { return g_stateFileSystem; });
    ASSERT_TRUE(rig.loader.Init(L"", false, false));
    rig.loader.ShowLoader();
  }
  void TearDown() override { g_stateFileSystem = nullptr; }
  StateFileSystem fileSystem;
  LoaderRig rig;
};

TEST_P(UpdateStateTest, StateBeforeReadinessDecidesWhetherThePhaseFails) {
  const StateCase& c = GetParam();
  rig.loader.Tick();  // creates the file system
  rig.loader.Tick();  // still asking the update servers
  ASSERT_EQ(kLoaderUpdating, rig.loader.state());
  EXPECT_EQ("update_game_info", rig.view.LastMessage());
  const bool closeDuringUpdate = rig.view.closeEnabled;

  fileSystem.state = c.state;
  for (int i = 0; i < 5; ++i) rig.loader.Tick();
  if (c.failed) {
    EXPECT_EQ(kLoaderFailed, rig.loader.state());
    EXPECT_TRUE(rig.view.closeEnabled) << "the player can close the launcher";
    EXPECT_EQ(1, rig.view.Count("update_error"));
    // Failed is final, and the file system stays open until the process ends.
    fileSystem.state = 5;
    for (int i = 0; i < 5; ++i) rig.loader.Tick();
    EXPECT_EQ(kLoaderFailed, rig.loader.state());
    EXPECT_EQ(g_stateFileSystem, rig.loader.fileSystem());
    EXPECT_EQ(0, fileSystem.releases);
  } else {
    EXPECT_EQ(kLoaderUpdating, rig.loader.state());
    EXPECT_EQ(closeDuringUpdate, rig.view.closeEnabled);
    EXPECT_EQ(c.message, rig.view.LastMessage());
  }
  EXPECT_TRUE(rig.system.started.empty());
}

INSTANTIATE_TEST_SUITE_P(
    FileSystemStates, UpdateStateTest,
    testing::Values(StateCase{"Disabled", 0, true, "update_error"},
                    StateCase{"Error", 6, true, "update_error"},
                    StateCase{"VersionFile", 2, false, "update_version_file"},
                    StateCase{"Unknown", 9, false, "update_game_info"}),
    [](const testing::TestParamInfo<StateCase>& info) { return std::string(info.param.name); });

TEST(RestartTest, TheLogIsClosedBeforeTheNewLauncherStarts) {
  LoaderRig rig;
  rig.Wire();
  ASSERT_TRUE(rig.loader.Init(L"", false, true));
  int closesAtStart = -1;
  rig.system.onStart = [&] { closesAtStart = rig.log.closes; };
  EXPECT_TRUE(rig.loader.RestartUpdater());
  ASSERT_EQ(1u, rig.system.started.size());
  EXPECT_EQ(1, closesAtStart) << "the new launcher empties the same log when it starts";
  EXPECT_EQ(1, rig.system.closes);
}

TEST(RestartTest, NoRunFolderStartsNothingAndKeepsTheLog) {
  LoaderRig rig;
  rig.settings.runPlace = kRunPlaceLocalAppData;
  rig.system.dataFolder.clear();
  rig.Wire();
  ASSERT_TRUE(rig.loader.Init(L"", false, false));
  EXPECT_FALSE(rig.loader.RestartUpdater());
  EXPECT_TRUE(rig.system.started.empty());
  EXPECT_EQ(0, rig.log.closes);
}

}  // namespace
}  // namespace LoaderTests
