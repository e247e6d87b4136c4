// Game hosts of one product in one process run the one "game.dll" the
// process loads for it, and a game may keep one state for the whole process:
// the sample game calls back with the host value of the host that started it
// last, whichever host's tick makes it call. A host value the game holds
// stays safe whatever the game does with it: after its host is gone, or from
// a thread that is not its host's, a callback with it reaches no host. These
// run with Wine's heap checking on (see CMakeLists.txt), so reading a freed
// host faults instead of passing by luck.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GameLoaderFixture.h"

using namespace GameHostTest;

namespace {

typedef std::vector<std::string> Events;

class SharedGameLibrary : public GameLoaderFixture {
 protected:
  void TearDown() override {
    second.reset();
    GameLoaderFixture::TearDown();
  }

  // A second host of the same product that starts the game too.
  void StartSecond() {
    second.reset(new GameLoader(HostFlavour::Netscape));
    ASSERT_TRUE(second->Init(&secondOwner, GetModuleHandleW(nullptr), nullptr));
    ASSERT_TRUE(second->SetProduct(product.c_str(), 5, 524288000, 104857600));
    ASSERT_TRUE(second->RunGame(L""));
  }

  // How often the game logged line.
  long Logged(const std::string& line) const {
    std::vector<std::string> log = SampleLog(folder);
    return static_cast<long>(std::count(log.begin(), log.end(), line));
  }

  // Every host value the game was handed, in order.
  std::vector<std::string> HostValues() const {
    std::vector<std::string> values;
    const std::string prefix = "param.host=";
    for (const std::string& line : SampleLog(folder)) {
      if (line.compare(0, prefix.size(), prefix) == 0) values.push_back(line.substr(prefix.size()));
    }
    return values;
  }

  void Tick(int count) {
    for (int i = 0; i < count; ++i) loader->OnTimer();
  }

  RecordingOwner secondOwner;
  std::unique_ptr<GameLoader> second;
};

const char kCallingGame[] = "activate_fire=Ev|x\nactivate_exit=Code\nactivate_times=1000\n";

TEST_F(SharedGameLibrary, TheGameCallingBackWithARemovedHostsValueReachesNoHost) {
  Start();
  ASSERT_TRUE(RunVariant("game", kCallingGame));
  StartSecond();
  const std::vector<std::string> values = HostValues();
  ASSERT_EQ(2u, values.size());
  EXPECT_NE(values[0], values[1]);
  // The page removes the second host; the first one's game goes on.
  second.reset();
  ASSERT_NE(nullptr, GetModuleHandleA((folder + "game.dll").c_str()));
  ASSERT_TRUE(loader->IsGameRunning());
  owner.events.clear();
  const long calls = Logged("Callback fire");
  Tick(3);
  // The game did call back, three times with each callback, with the value
  // of the host that is gone.
  EXPECT_EQ(calls + 3, Logged("Callback fire"));
  EXPECT_EQ(Events{}, owner.events);
  EXPECT_TRUE(loader->IsGameRunning());
}

TEST_F(SharedGameLibrary, ValuesAreNotHandedOutAgain) {
  Start();
  ASSERT_TRUE(RunVariant("game", ""));
  for (int i = 0; i < 3; ++i) {
    StartSecond();
    second.reset();
  }
  std::vector<std::string> values = HostValues();
  ASSERT_EQ(4u, values.size());
  std::sort(values.begin(), values.end());
  EXPECT_EQ(values.end(), std::unique(values.begin(), values.end()));
  for (const std::string& value : values) EXPECT_NE(0u, std::strtoull(value.c_str(), nullptr, 16));
}

TEST_F(SharedGameLibrary, ACallbackFromAnotherThreadReachesNoHost) {
  Start();
  ASSERT_TRUE(RunVariant("game", std::string(kCallingGame) + "activate_thread=1\n"));
  owner.events.clear();
  Tick(2);
  EXPECT_EQ(2, Logged("Callback fire"));
  EXPECT_EQ(2, Logged("Callback exit"));
  EXPECT_EQ(Events{}, owner.events);
}

TEST_F(SharedGameLibrary, TheSameCallbacksFromTheHostsThreadReachIt) {
  Start();
  ASSERT_TRUE(RunVariant("game", kCallingGame));
  owner.events.clear();
  Tick(1);
  EXPECT_EQ((Events{"OnGameEvent(Ev,x)", "OnGameExit(Code)"}), owner.events);
}

}  // namespace
