// The launcher's start-up paths as a process of its own, through its test
// flavour velmor_test.exe, which takes its configuration from the file
// "velmor_test.xml" beside it: the loopback configuration with the changes
// each test needs. The test program runs in a private session
// (tests/fixtures/privatesession), so what the launcher installs reaches no
// other test.
#include <gtest/gtest.h>

#include <string>

#include "InstallTestFiles.h"
#include "LauncherProcess.h"
#include "TextConversion.h"

namespace LauncherTests {
namespace {

using InstallTestFiles::Exists;
using InstallTestFiles::RemoveTree;
using InstallTestFiles::WriteWholeFile;

const wchar_t kProduct[] = L"VelmorProcess";
const DWORD kBoundMs = 60000;

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(std::string::npos, at) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The loopback configuration, running where it is started, without update,
// login or statistics.
std::string ProcessConfiguration() {
  std::wstring path = L"Z:";
  for (const char* p = VELMOR_LOOPBACK_CONFIG_FILE; *p; ++p) path += wchar_t(*p == '/' ? '\\' : *p);
  std::string text = ReadText(path);
  EXPECT_FALSE(text.empty()) << WideToAnsi(path);
  text = Replaced(text, "RunPlace=\"LocalAppData\"", "RunPlace=\"CurrentDirectory\"");
  text = Replaced(text, "ProductName=\"WendRastKulPo_Beta\"", "ProductName=\"VelmorProcess\"");
  text = Replaced(text, "<Update Enable=\"true\"", "<Update Enable=\"false\"");
  text = Replaced(text, "<Login Enable=\"true\"", "<Login Enable=\"false\"");
  return Replaced(text, "<Stat Enable=\"true\"", "<Stat Enable=\"false\"");
}

// The test flavour in a folder of its own with the game that has only its
// initialisation entry point.
class RunFolder {
 public:
  explicit RunFolder(const std::string& configuration) : folder_(L"velmorrun") {
    CopyFileW((TestFolder() + L"velmor_test.exe").c_str(), (Path() + L"velmor_test.exe").c_str(),
              FALSE);
    CopyFileW((TestFolder() + L"samplegames\\game_initonly.dll").c_str(),
              (Path() + L"game.dll").c_str(), FALSE);
    WriteWholeFile(Path() + L"velmor_test.xml", configuration);
    RemoveTree(DataFolder(kProduct));
  }
  const std::wstring& Path() const { return folder_.Path(); }

 private:
  InstallTestFiles::ScratchFolder folder_;
};

struct ExitCase {
  const char* name;
  bool brokenConfiguration;
  const wchar_t* arguments;
  long code;
};

class LauncherExitTest : public testing::TestWithParam<ExitCase> {};

TEST_P(LauncherExitTest, EndsWithItsCode) {
  const ExitCase& c = GetParam();
  RunFolder folder(c.brokenConfiguration ? "<Config RunPlace=" : ProcessConfiguration());
  LauncherProcess child(folder.Path() + L"velmor_test.exe", c.arguments, folder.Path());
  ASSERT_TRUE(child.Ok());
  EXPECT_EQ(c.code, child.ExitCode(kBoundMs));
  EXPECT_EQ(nullptr, FindLauncherWindow(child.Id()));
}

INSTANTIATE_TEST_SUITE_P(
    StartUpPaths, LauncherExitTest,
    testing::Values(ExitCase{"BrokenConfiguration", true, L"", 0},
                    ExitCase{"SilentInstallEnds", false, L"/install", 0},
                    ExitCase{"InstallBeatsCheckInstall", false, L"/install/checkinstall", 0}),
    [](const testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.name); });

// Runs the sample game through the launcher and closes its window; the
// run state the launcher left behind. The log and the run state lie in the
// product's local data folder, not beside the program that runs where it
// was started.
std::string RunGameAndClose(const wchar_t* arguments) {
  RunFolder folder(ProcessConfiguration());
  const std::wstring data = DataFolder(kProduct);
  LauncherProcess child(folder.Path() + L"velmor_test.exe", arguments, folder.Path());
  EXPECT_TRUE(child.Ok());
  HWND window = nullptr;
  EXPECT_TRUE(WaitUntil([&] { return (window = FindLauncherWindow(child.Id())) != nullptr; },
                        kBoundMs));
  if (window == nullptr) return std::string();
  // The game runs once the log has ended.
  EXPECT_TRUE(WaitUntil([&] {
    return ReadText(data + L"gameupdater.log").find("Exit log manager.") != std::string::npos;
  }, kBoundMs));
  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(0, child.ExitCode(kBoundMs));
  for (const wchar_t* name : {L"gameupdater.log", L"runstate.cfg"})
    EXPECT_FALSE(Exists(folder.Path() + name)) << WideToAnsi(name);
  return ReadText(data + L"runstate.cfg");
}

TEST(LauncherProcessTest, GameWithoutWindowProcClosesAndTheLauncherEnds) {
  EXPECT_NE(std::string::npos,
            RunGameAndClose(L"\"C:/some path/uninstall\"").find("[RunClient]=true;"));
}

// The links themselves are the shell-link tests' business; here: a normal
// run makes them (and records that it did), the switch keeps them away.
TEST(LauncherProcessTest, NormalRunMakesTheLauncherLinksUnlessTold) {
  EXPECT_NE(std::string::npos, RunGameAndClose(L"").find("[CreateShortCuts]=true;"));
  std::string state = RunGameAndClose(L"/nofileshortcuts");
  EXPECT_NE(std::string::npos, state.find("[RunClient]=true;"));
  EXPECT_EQ(std::string::npos, state.find("CreateShortCuts"));
}

}  // namespace
}  // namespace LauncherTests
