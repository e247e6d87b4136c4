// When the login page is asked, and what of its text may leave the launcher:
// the page is polled only once the main skin shows it, never during the
// self-update check, and its text never reaches a launcher's switch scan.
#include <gtest/gtest.h>

#include <string>

#include "LoaderFakes.h"
#include "StubFileSystem.h"
#include "SwitchScan.h"

namespace LoaderTests {
namespace {

// A file system whose readiness the test sets; the launcher's own file
// is "velmor.exe".
class SettableFileSystem : public TestFixtures::StubFileSystem {
 public:
  bool IsReadyForUpdate() override { return readyForUpdate; }
  int GetUpdateState() override { return readyForUpdate ? 5 : 1; }
  bool IsFileReady(const char* name) override {
    return std::string(name) == "velmor.exe" ? launcherReady : true;
  }
  bool IsResourceGroupReady(const char*) override { return true; }
  bool UpdateFile(const char*, const char*) override { return true; }
  int GetUpdateTaskCount() override { return tasks; }

  bool readyForUpdate = false;
  bool launcherReady = true;
  int tasks = 1;
};

SettableFileSystem* g_fileSystem = nullptr;

class LoginOrderTest : public testing::Test {
 protected:
  void SetUp() override {
    g_fileSystem = &fileSystem;
    rig.settings.updaterFileName = "velmor.exe";
    rig.browser.answer = L"Login=success;ServerAddress=h;Account=a;ServerIndex=1";
    rig.browser.answerFromCall = 1;
    rig.Wire([](const FileSystemParams*) -> FileSystem::IFileSystem* { return g_fileSystem; });
  }
  void TearDown() override { g_fileSystem = nullptr; }
  void Start(const wchar_t* commandLine, bool firstRun = false) {
    ASSERT_TRUE(rig.loader.Init(commandLine, false, firstRun));
    rig.loader.ShowLoader();
  }
  void Ticks(int passes) {
    for (int i = 0; i < passes; ++i) rig.loader.Tick();
  }

  SettableFileSystem fileSystem;
  LoaderRig rig;
};

TEST_F(LoginOrderTest, ThePageIsAskedOnlyOnceTheMainSkinShowsIt) {
  Start(L"");
  Ticks(10);
  EXPECT_FALSE(rig.view.mainSkin);
  EXPECT_FALSE(rig.loader.browserShown());
  EXPECT_EQ(0, rig.browser.calls);
  // The launcher is current: the pass that queues the game's files shows
  // the main skin, and the page is asked from the next pass on.
  fileSystem.readyForUpdate = true;
  rig.loader.Tick();
  EXPECT_TRUE(rig.view.mainSkin);
  EXPECT_TRUE(rig.loader.browserShown());
  EXPECT_EQ(0, rig.browser.calls);
  EXPECT_FALSE(rig.reports.HasStat("LoginSuccess"));
  rig.loader.Tick();
  EXPECT_EQ(1, rig.browser.calls);
  EXPECT_TRUE(rig.reports.HasStat("LoginSuccess"));
  EXPECT_TRUE(rig.loader.loggedIn());
}

TEST_F(LoginOrderTest, ASelfUpdateNeverAsksThePage) {
  fileSystem.readyForUpdate = true;
  fileSystem.launcherReady = false;
  Start(L"-from-the-shortcut");
  Ticks(10);
  EXPECT_TRUE(rig.loader.selfUpdate());
  fileSystem.launcherReady = true;
  fileSystem.tasks = 0;
  rig.loader.Tick();
  ASSERT_EQ(1u, rig.system.started.size());
  EXPECT_EQ(0, rig.browser.calls);
  EXPECT_FALSE(rig.reports.HasStat("LoginSuccess"));
  EXPECT_FALSE(rig.loader.loggedIn());
  EXPECT_FALSE(rig.view.mainSkin);
  EXPECT_EQ(L"/CHECKINSTALL-from-the-shortcut", rig.system.started[0].second);
}

// A restart (the message's click to restart) after the page logged the
// player in: the new launcher gets this one's command line, never the page's
// text, whatever that text holds.
struct PageText {
  const char* name;
  const wchar_t* text;
};

class PageTextTest : public LoginOrderTest, public testing::WithParamInterface<PageText> {};

TEST_P(PageTextTest, PageTextNeverReachesARestartedLaunchersSwitchScan) {
  rig.settings.updateEnabled = false;
  rig.Wire();
  rig.browser.answer = std::wstring(L"Login=success;ServerAddress=h") + GetParam().text;
  Start(L"", true);
  Ticks(1);
  ASSERT_TRUE(rig.loader.loggedIn());
  ASSERT_EQ(rig.browser.answer, rig.loader.runParams());
  ASSERT_TRUE(rig.loader.RestartUpdater());
  ASSERT_EQ(1u, rig.system.started.size());
  const std::wstring& commandLine = rig.system.started[0].second;
  EXPECT_EQ(L"/FIRSTRUN", commandLine);
  LauncherSwitches switches = ScanSwitches(commandLine.c_str());
  EXPECT_TRUE(switches.firstRun);
  EXPECT_FALSE(switches.install || switches.uninstall || switches.plugin || switches.silent ||
               switches.relogin || switches.noFileShortcuts || switches.noInternetShortcuts ||
               switches.checkInstall);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PageTextTest,
    testing::Values(PageText{"UninstallSilently", L"; /uninstall /silent"},
                    PageText{"SwitchesWithoutBlanks", L";/uninstall/plugin/silent"},
                    PageText{"InstallWithoutShortcuts",
                             L" /install /nofileshortcuts /nointernetshortcuts"},
                    PageText{"AfterAQuote", L";\"x\" /relogin /checkinstall"}),
    [](const testing::TestParamInfo<PageText>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace LoaderTests
