// The shipped velmor.exe as a process, with its embedded configuration as
// it ships. The test program runs in a private session (its own Wine
// prefix, and namespaces in which the configuration's host names are this
// machine, tests/fixtures/privatesession), so the launcher's built-in
// servers are the test's: the update server on port 9009, an HTTP server
// with a product made by the publisher, and the statistics server on port
// 9000. The login page is the stand-in browser registered in that prefix.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../../launcher/install/DialogDriver.h"
#include "../../launcher/system_http/ReportSink.h"
#include "DownloadTreeBuilder.h"
#include "FakeUpdateServer.h"
#include "HttpTestServer.h"
#include "InstallTestFiles.h"
#include "LauncherProcess.h"
#include "ProductReplyBuilder.h"
#include "PublisherManifest.h"
#include "TextConversion.h"

namespace LauncherTests {
namespace {

using InstallTestFiles::Exists;
using InstallTestFiles::ReadRegistryText;
using InstallTestFiles::RemoveTree;
using InstallTestFiles::WriteWholeFile;

// What the shipped configuration names.
const wchar_t kProduct[] = L"WendRastKulPo_Beta";
const wchar_t kUpdater[] = L"wendrastkulpo_beta.exe";
const uint16_t kUpdateServerPort = 9009;
const int kStatisticsPort = 9000;
const char kStatisticsPath[] = "/velmor_manager/api/stat/globalstat";
// The shipped string table's title of the uninstall confirmation.
const wchar_t kUninstallCaption[] = L"\x6C90\x680E\x8FED\x5DDD";

const DWORD kBoundMs = 120000;

// The product as its publisher serves it: the launcher itself, the game,
// the update files and the four resource groups the configuration names
// (the game's settings file comes with "ui"). The two system libraries are
// published too, for a system that lacks them.
const char kManifest[] =
    "product WendRastKulPo_Beta\n"
    "serverversion 1\n"
    "loose wendrastkulpo_beta.exe 1 0 path=wendrastkulpo_beta.exe\n"
    "loose game.dll 1 0 path=game.dll\n"
    "loose D3DX9_42.dll 1 0 path=D3DX9_42.dll\n"
    "loose D3DCompiler_42.dll 1 0 path=D3DCompiler_42.dll\n"
    "file file_system_file_list.xml 1 1\n"
    "file ui/panel.dat 1 1\n"
    "file logic/rules.dat 1 1\n"
    "file 3d/mesh.dat 1 0\n"
    "file preload/map.dat 1 0\n"
    "loose samplegame.ini 1 0 path=samplegame.ini\n"
    "group ui 1\n"
    "first ui/panel.dat samplegame.ini\n"
    "group logic 1\n"
    "first logic/rules.dat\n"
    "group 3d 1\n"
    "first 3d/mesh.dat\n"
    "group dl_001_preload 1\n"
    "first preload/map.dat\n";

// Steps, so that the game reports its loading (and "LoadingSuccess" is sent).
const char kGameSettings[] = "init_pending=1\nstep.1=0,0,0,0.5\nstep.2=0,1,0,1\n";

const char kLoginResult[] =
    "xLogin=success;ServerAddress=127.0.0.1:9000;Account=player;ServerIndex=3";

const char kLastLine[] = "Exit log manager.\r\n";

// Whether the log's last line, and only that one, is its end.
bool EndsOnce(const std::string& log) {
  const size_t last = log.rfind("Exit log manager.");
  return last != std::string::npos && last == log.find("Exit log manager.") &&
         last + std::strlen(kLastLine) == log.size();
}

std::string Bytes(const std::wstring& path) { return ReadText(path); }

bool PublishProduct(const std::wstring& resources, std::map<std::string, std::string>* files,
                    std::string* error) {
  const std::wstring test = TestFolder();
  const std::map<std::wstring, std::string> sources = {
      {L"wendrastkulpo_beta.exe", Bytes(test + L"velmor.exe")},
      {L"game.dll", Bytes(test + L"samplegames\\game.dll")},
      {L"D3DX9_42.dll", "not a library"},
      {L"D3DCompiler_42.dll", "not a library"},
      {L"file_system_file_list.xml", "<FileList/>"},
      {L"ui\\panel.dat", std::string(30000, 'u')},
      {L"logic\\rules.dat", std::string(20000, 'l')},
      {L"3d\\mesh.dat", std::string(50000, 'm')},
      {L"preload\\map.dat", std::string(40000, 'p')},
      {L"samplegame.ini", kGameSettings}};
  for (const wchar_t* folder : {L"ui", L"logic", L"3d", L"preload"})
    CreateDirectoryW((resources + folder).c_str(), nullptr);
  for (const auto& source : sources) {
    if (source.second.empty() || !WriteWholeFile(resources + source.first, source.second)) {
      *error = "cannot write the resource " + WideToAnsi(source.first);
      return false;
    }
  }
  Publisher::Manifest manifest;
  if (!Publisher::ParseManifest(kManifest, &manifest, error)) return false;
  Publisher::DownloadTree tree;
  Publisher::DownloadTreeBuilder builder(manifest, WideToAnsi(resources));
  if (!builder.Build(&tree, error)) return false;
  for (const auto& package : tree)
    (*files)[package.first] = std::string(package.second.begin(), package.second.end());
  return true;
}

// The statistics types the server received, in order of arrival.
std::vector<int> StatisticsTypes(TestFixtures::ReportSink* sink) {
  std::vector<int> types;
  for (const TestFixtures::SinkRequest& request : sink->Requests()) {
    if (request.path == kStatisticsPath && request.body.rfind("type=", 0) == 0)
      types.push_back(std::atoi(request.body.c_str() + 5));
  }
  return types;
}

bool HasAll(const std::vector<int>& types, const std::vector<int>& wanted) {
  for (int type : wanted)
    if (std::find(types.begin(), types.end(), type) == types.end()) return false;
  return true;
}

std::wstring RegistryInstallFolder() {
  std::wstring folder;
  if (!ReadRegistryText(L"software\\dorvgame\\path", kProduct, &folder)) return std::wstring();
  return folder;
}

class ShippedLauncherTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(updateServer_.Ok()) << "port " << kUpdateServerPort << " is taken";
    ASSERT_TRUE(statistics_.Ok()) << "port " << kStatisticsPort << " is taken";
    ASSERT_TRUE(http_.Ok());
    data_ = DataFolder(kProduct);
    // Every test starts on a machine without the product.
    RemoveTree(data_);
    std::map<std::string, std::string> files;
    std::string error;
    ASSERT_TRUE(PublishProduct(resources_.Path(), &files, &error)) << error;
    http_.SetFiles(files);
    TestFixtures::ReplyPlan reply = TestFixtures::GoodReply(WideToAnsi(kProduct), 1);
    reply.entries.clear();
    reply.entries.push_back({http_.Origin() + "/", false});
    updateServer_.AddScript(TestFixtures::Answer(TestFixtures::BuildReply(reply)));
    // The stand-in login page, in every launcher this test starts.
    SetEnvironmentVariableA("VELMOR_STANDIN_RESULT", kLoginResult);
    SetEnvironmentVariableA("VELMOR_STANDIN_POLLS", "30");
    setup_ = download_.Path() + L"velmor setup.exe";
    ASSERT_TRUE(CopyFileW((TestFolder() + L"velmor.exe").c_str(), setup_.c_str(), FALSE));
  }

  void TearDown() override { SetEnvironmentVariableW(L"VELMOR_STANDIN_NAVIGATIONS", nullptr); }

  // The launcher in its run folder already, with the game's settings there.
  void PlaceInRunFolder() {
    ASSERT_EQ(0, SHCreateDirectoryExW(nullptr, data_.c_str(), nullptr));
    ASSERT_TRUE(CopyFileW(setup_.c_str(), (data_ + kUpdater).c_str(), FALSE));
  }

  std::string Log() { return ReadText(data_ + L"gameupdater.log"); }

  TestFixtures::FakeUpdateServer updateServer_{kUpdateServerPort};
  TestFixtures::ReportSink statistics_{TestFixtures::ReportSink::Mode::kAnswer, kStatisticsPort};
  TestFixtures::HttpTestServer http_;
  InstallTestFiles::ScratchFolder resources_{L"shippedresources"};
  InstallTestFiles::ScratchFolder download_{L"shippeddownload"};
  std::wstring setup_;
  std::wstring data_;
};

// Started where the player saved it, the launcher moves into its run folder,
// updates itself there and starts again to install itself, brings the
// game's files up to date, waits for the login page and runs the game.
TEST_F(ShippedLauncherTest, NormalRunRelocatesUpdatesItselfInstallsAndRunsTheGame) {
  LauncherProcess first(setup_, L"", download_.Path());
  ASSERT_TRUE(first.Ok());
  EXPECT_EQ(0, first.ExitCode(kBoundMs)) << "it moves and ends";
  EXPECT_TRUE(Exists(data_ + kUpdater));

  // The game runs once the launcher has ended its log.
  ASSERT_TRUE(WaitUntil([&] {
    return ReadText(data_ + L"samplegame.log").find("Activate flag=") != std::string::npos;
  }, kBoundMs)) << Log();
  ASSERT_TRUE(WaitUntil([&] { return Log().find("Exit log manager.") != std::string::npos; },
                        kBoundMs));
  const std::vector<int> reported = {1, 6, 2, 4, 7, 8, 9, 10};
  ASSERT_TRUE(WaitUntil([&] { return HasAll(StatisticsTypes(&statistics_), reported); }, kBoundMs))
      << testing::PrintToString(StatisticsTypes(&statistics_));

  HWND window = FindLauncherWindow(0);
  ASSERT_NE(nullptr, window);
  LauncherProcess game(window);
  ASSERT_TRUE(game.Ok());
  ASSERT_TRUE(PostThreadMessageW(game.MainThreadId(), WM_QUIT, 5, 0));
  EXPECT_EQ(5, game.ExitCode(kBoundMs)) << "the quit message's WPARAM ends the game's run";

  // Each one-time event once, as the statistics server received them.
  std::vector<int> types = StatisticsTypes(&statistics_);
  std::sort(types.begin(), types.end());
  EXPECT_EQ(std::vector<int>({1, 2, 4, 6, 7, 8, 9, 10}), types);
  const std::string state = ReadText(data_ + L"runstate.cfg");
  for (const char* event : {"RunClient", "CreateShortCuts", "SelfUpdateSuccess", "SilentInstall",
                            "Installed", "SilentInstallSuccess", "UpdateSuccess", "LoginSuccess",
                            "BeginLoading", "LoadingSuccess"})
    EXPECT_NE(std::string::npos, state.find(std::string("[") + event + "]=true;\r\n")) << event;

  // The log is the restarted launcher's, whole: the one it replaced was
  // done with the file before it started.
  const std::string log = Log();
  std::string problem;
  EXPECT_TRUE(LogLinesAreWhole(log, &problem)) << problem;
  EXPECT_NE(std::string::npos, log.find("Started to check the installation."));
  EXPECT_EQ(std::string::npos, log.find("Restarting the launcher"));
  EXPECT_TRUE(EndsOnce(log));

  // Installed by the restarted launcher; nothing was written where it was
  // first started.
  EXPECT_EQ(data_, RegistryInstallFolder());
  EXPECT_TRUE(Exists(DataFolder(L"kvtplayer") + L"npkvtplayer.dll"));
  for (const wchar_t* name : {L"gameupdater.log", L"runstate.cfg"})
    EXPECT_FALSE(Exists(download_.Path() + name)) << WideToAnsi(name);
  EXPECT_NE(std::string::npos, ReadText(data_ + L"samplegame.log").find("Exit"));
}

// A quit message while the launcher is still updating ends it with 0, its
// log closed.
TEST_F(ShippedLauncherTest, QuitMessageWhileLoadingEndsWithZero) {
  PlaceInRunFolder();
  // The update servers' answer waits: the launcher stays in its update.
  updateServer_.HoldReplies(true);
  LauncherProcess launcher(data_ + kUpdater, L"", data_);
  ASSERT_TRUE(launcher.Ok());
  ASSERT_TRUE(WaitUntil([&] { return FindLauncherWindow(launcher.Id()) != nullptr; }, kBoundMs));
  ASSERT_TRUE(WaitUntil([&] { return Log().find("Update phase started.") != std::string::npos; },
                        kBoundMs));
  ASSERT_TRUE(PostThreadMessageW(launcher.MainThreadId(), WM_QUIT, 3, 0));
  // Its file system lets go of the held query as it is released.
  updateServer_.HoldReplies(false);
  EXPECT_EQ(0, launcher.ExitCode(kBoundMs));
  const std::string log = Log();
  EXPECT_TRUE(EndsOnce(log)) << log;
  EXPECT_FALSE(Exists(data_ + L"samplegame.log")) << "no game was loaded";
}

// "/install" reports the silent installation, installs and ends; the
// installed launcher's "/uninstall", cancelled in its confirmation, ends
// with -1 and removes nothing.
TEST_F(ShippedLauncherTest, InstallThenCancelledUninstall) {
  LauncherProcess install(setup_, L"/install", download_.Path());
  ASSERT_TRUE(install.Ok());
  EXPECT_EQ(0, install.ExitCode(kBoundMs));
  ASSERT_TRUE(Exists(data_ + kUpdater));
  EXPECT_EQ(data_, RegistryInstallFolder());
  ASSERT_TRUE(WaitUntil([&] { return HasAll(StatisticsTypes(&statistics_), {2, 4}); }, kBoundMs));
  EXPECT_EQ(std::vector<int>({2, 4}), StatisticsTypes(&statistics_));
  const std::string state = ReadText(data_ + L"runstate.cfg");
  EXPECT_EQ("[SilentInstall]=true;\r\n[Installed]=true;\r\n[SilentInstallSuccess]=true;\r\n",
            state);

  DialogDriver driver({{kUninstallCaption, DialogDriver::kClickCancel}});
  LauncherProcess uninstall(data_ + kUpdater, L"/uninstall", data_);
  ASSERT_TRUE(uninstall.Ok());
  const std::vector<DialogDriver::Seen>& seen = driver.Finish();
  EXPECT_TRUE(seen[0].found);
  EXPECT_EQ(-1, uninstall.ExitCode(kBoundMs));
  EXPECT_TRUE(Exists(data_ + kUpdater));
  EXPECT_EQ(data_, RegistryInstallFolder());
  EXPECT_EQ(state, ReadText(data_ + L"runstate.cfg"));

  // And without the question, everything goes.
  LauncherProcess silent(data_ + kUpdater, L"/uninstall /silent", data_);
  ASSERT_TRUE(silent.Ok());
  EXPECT_EQ(0, silent.ExitCode(kBoundMs));
  EXPECT_EQ(L"", RegistryInstallFolder());
  EXPECT_TRUE(WaitUntil([&] { return !Exists(data_ + L"runstate.cfg"); }, kBoundMs));
}

// The login URLs each launcher process navigated to, as the stand-in
// browser recorded them ("<process id> <url>" lines).
std::map<DWORD, std::vector<std::string>> NavigationsByProcess(const std::wstring& file) {
  std::map<DWORD, std::vector<std::string>> urls;
  const std::string text = ReadText(file);
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    const std::string line = text.substr(start, end - start);
    const size_t blank = line.find(' ');
    if (blank == std::string::npos) continue;
    urls[std::strtoul(line.c_str(), nullptr, 10)].push_back(line.substr(blank + 1));
  }
  return urls;
}

// The first run: "RunClient" is new, so the launcher asks the login page
// with the first-run parameter; its self-update restarts it with
// "/FIRSTRUN", so the restarted launcher, for which "RunClient" is known by
// then, asks it so too. A later run is no first run.
TEST_F(ShippedLauncherTest, FirstRunReachesTheLoginPageBeforeAndAfterTheSelfUpdateRestart) {
  PlaceInRunFolder();
  const std::wstring navigations = download_.Path() + L"navigations.txt";
  SetEnvironmentVariableW(L"VELMOR_STANDIN_NAVIGATIONS", navigations.c_str());
  LauncherProcess first(data_ + kUpdater, L"", data_);
  ASSERT_TRUE(first.Ok());
  EXPECT_EQ(0, first.ExitCode(kBoundMs)) << "it updates itself, starts again and ends";
  ASSERT_TRUE(WaitUntil([&] {
    return ReadText(data_ + L"samplegame.log").find("Activate flag=") != std::string::npos;
  }, kBoundMs)) << Log();
  HWND window = FindLauncherWindow(0);
  ASSERT_NE(nullptr, window);
  LauncherProcess restarted(window);
  ASSERT_TRUE(restarted.Ok());
  EXPECT_NE(std::string::npos, ReadText(data_ + L"runstate.cfg").find("[RunClient]=true;"));
  std::map<DWORD, std::vector<std::string>> urls = NavigationsByProcess(navigations);
  for (DWORD process : {first.Id(), restarted.Id()}) {
    ASSERT_EQ(1u, urls[process].size()) << process;
    EXPECT_NE(std::string::npos, urls[process][0].find("&action=first_run")) << urls[process][0];
  }
  ASSERT_TRUE(PostThreadMessageW(restarted.MainThreadId(), WM_QUIT, 0, 0));
  EXPECT_EQ(0, restarted.ExitCode(kBoundMs));

  LauncherProcess later(data_ + kUpdater, L"", data_);
  ASSERT_TRUE(later.Ok());
  ASSERT_TRUE(WaitUntil([&] { return NavigationsByProcess(navigations).count(later.Id()) > 0; },
                        kBoundMs));
  const std::string url = NavigationsByProcess(navigations)[later.Id()][0];
  EXPECT_NE(std::string::npos, url.find("/controller/client.php?game_id=297&tpl_type=game1"))
      << url;
  EXPECT_EQ(std::string::npos, url.find("first_run")) << url;
  ASSERT_TRUE(WaitUntil([&] { return FindLauncherWindow(later.Id()) != nullptr; }, kBoundMs));
  ASSERT_TRUE(PostThreadMessageW(later.MainThreadId(), WM_QUIT, 0, 0));
  EXPECT_EQ(0, later.ExitCode(kBoundMs));
}

}  // namespace
}  // namespace LauncherTests
