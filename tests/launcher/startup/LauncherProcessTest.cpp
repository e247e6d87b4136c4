// The launcher's start-up paths as a process of its own, through its test
// flavour velmor_test.exe, which takes its configuration from the file
// "velmor_test.xml" beside it: the loopback configuration with the changes
// each test needs. The test program runs in a private session
// (tests/fixtures/privatesession), so what the launcher installs reaches no
// other test.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <set>
#include <string>

#include "../../launcher/install/DialogDriver.h"
#include "InstallTestFiles.h"
#include "LauncherProcess.h"
#include "LocalAppDataAt.h"
#include "ProductFolderName.h"
#include "ProductNameTable.h"
#include "Registry.h"
#include "TextConversion.h"

namespace LauncherTests {
namespace {

using InstallTestFiles::Exists;
using InstallTestFiles::ReadRegistryText;
using InstallTestFiles::RegistryKeyExists;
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

// The test flavour in a folder of its own with a game: by default the one
// that has only its initialisation entry point.
class RunFolder {
 public:
  explicit RunFolder(const std::string& configuration, const wchar_t* game = L"game_initonly")
      : folder_(L"velmorrun") {
    CopyFileW((TestFolder() + L"velmor_test.exe").c_str(), (Path() + L"velmor_test.exe").c_str(),
              FALSE);
    CopyFileW((TestFolder() + L"samplegames\\" + game + L".dll").c_str(),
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

// A configuration that cannot be read ends a normal run with 0, as it
// always has; "/install" and "/uninstall" tell their caller that nothing was
// done.
INSTANTIATE_TEST_SUITE_P(
    StartUpPaths, LauncherExitTest,
    testing::Values(ExitCase{"BrokenConfiguration", true, L"", 0},
                    ExitCase{"BrokenConfigurationInstall", true, L"/install",
                             ERROR_BAD_CONFIGURATION},
                    ExitCase{"BrokenConfigurationUninstall", true, L"/uninstall /silent",
                             ERROR_BAD_CONFIGURATION},
                    ExitCase{"SilentInstallEnds", false, L"/install", 0},
                    ExitCase{"InstallBeatsCheckInstall", false, L"/install/checkinstall", 0}),
    [](const testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.name); });

// Every folder and file below folder, folders with a closing '\'.
void ListTree(const std::wstring& folder, const std::wstring& prefix,
              std::set<std::wstring>* entries) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      entries->insert(prefix + name + L"\\");
      ListTree(folder + name + L"\\", prefix + name + L"\\", entries);
    } else {
      entries->insert(prefix + name);
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

// What a launcher could touch: the local application data (its data and
// run folders, the plug-ins), the desktop and start menu (links), the
// install folders' registry values, its uninstall entry.
std::set<std::wstring> WhatALauncherCouldTouch() {
  std::set<std::wstring> entries;
  const struct {
    int csidl;
    const wchar_t* label;
  } places[] = {{CSIDL_LOCAL_APPDATA, L"local:"},
                {CSIDL_DESKTOPDIRECTORY, L"desktop:"},
                {CSIDL_PROGRAMS, L"programs:"}};
  for (const auto& place : places) ListTree(ShellFolder(place.csidl), place.label, &entries);
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"software\\dorvgame\\path", 0, KEY_READ, &key) ==
      ERROR_SUCCESS) {
    wchar_t name[512];
    for (DWORD i = 0;; ++i) {
      DWORD length = 512;
      if (RegEnumValueW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) !=
          ERROR_SUCCESS)
        break;
      entries.insert(std::wstring(L"value:") + name);
    }
    RegCloseKey(key);
  }
  if (RegistryKeyExists(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
                        L"{2A9F6E03-D15C-4B87-8F64-C03A1E7B92D5}")) {
    entries.insert(L"uninstall entry");
  }
  return entries;
}

// A product name that cannot name one folder of its own below "dorvgame" is
// a broken configuration: whatever the switches, the launcher ends at once
// and touches nothing; "/install" and "/uninstall" end with the system's
// code for a bad name, so that no installer takes it for success. With
// "..", the data folder would be the local application data itself: the
// uninstall's "*.log" pattern and its removal of empty folders would reach
// another program's log and empty folders. "kvtplayer" would be the
// plug-ins' folder.
TEST(LauncherProcessTest, AProductNameThatCannotNameAFolderTouchesNothing) {
  const std::wstring local = ShellFolder(CSIDL_LOCAL_APPDATA);
  const std::wstring other = local + L"VelmorDecoy" + std::to_wstring(GetCurrentProcessId()) +
                             L"\\";
  ASSERT_TRUE(CreateDirectoryW(other.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW((other + L"logs").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW((other + L"empty").c_str(), nullptr));
  ASSERT_TRUE(WriteWholeFile(other + L"logs\\session.log", "another program's log"));
  const std::string refused[] = {"..", "", "Velmor?", "..\\VelmorDecoy", "CON", "kvtplayer",
                                 "KvtPlayer"};
  for (const std::string& name : refused) {
    std::string configuration = ProcessConfiguration();
    configuration = Replaced(configuration, "ProductName=\"VelmorProcess\"",
                             "ProductName=\"" + name + "\"");
    configuration = Replaced(configuration, "RunPlace=\"CurrentDirectory\"",
                             "RunPlace=\"LocalAppData\"");
    RunFolder folder(configuration);
    const std::set<std::wstring> before = WhatALauncherCouldTouch();
    for (const wchar_t* arguments :
         {L"/uninstall /silent", L"/uninstall /silent /plugin", L"/install", L""}) {
      SCOPED_TRACE(name + " " + WideToUtf8(arguments));
      LauncherProcess child(folder.Path() + L"velmor_test.exe", arguments, folder.Path());
      ASSERT_TRUE(child.Ok());
      EXPECT_EQ(*arguments == 0 ? 0 : ERROR_INVALID_NAME, child.ExitCode(kBoundMs));
      EXPECT_EQ(nullptr, FindLauncherWindow(child.Id()));
      EXPECT_TRUE(Exists(other + L"logs\\session.log"));
      EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((other + L"empty").c_str()));
      EXPECT_EQ(before, WhatALauncherCouldTouch());
    }
    std::set<std::wstring> beside;
    ListTree(folder.Path(), L"", &beside);
    EXPECT_EQ(std::set<std::wstring>({L"game.dll", L"velmor_test.exe", L"velmor_test.xml"}),
              beside);
  }
  RemoveTree(other);
}

// What an installation of the process configuration writes outside its
// data folder: the program's link on the desktop and in its start-menu
// folder (named by the string table), the install folder's value, the
// uninstall entry and the plug-ins' registration (the Netscape-API
// plug-in's key and the control's class, per user and, for an
// administrator, per machine).
const wchar_t kLinkName[] = L"\x6C90\x680E\x8FED\x5DDD.lnk";
const wchar_t kStartMenuFolder[] = L"\x6C90\x680E\x8FED\x5DDD";
const wchar_t kProcessUninstallKey[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
    L"{2A9F6E03-D15C-4B87-8F64-C03A1E7B92D5}";
const wchar_t* const kPluginKeys[] = {
    L"Software\\MozillaPlugins\\@kvtplayer.velmor-game.example",
    L"Software\\Classes\\CLSID\\{5C1E7A20-3B9D-4F61-A2C8-0D7E94B1F356}",
    L"Software\\Classes\\KVTPLAYER.kvtplayerCtrl.1",
    L"Software\\Classes\\TypeLib\\{E47A0C58-1F3B-49D6-9E2A-B75C08D4F13A}"};

// The "dorvgame" folder that holds every product's data folder.
std::wstring ProductsFolder() { return ShellFolder(CSIDL_LOCAL_APPDATA) + L"dorvgame"; }

bool KeyExists(HKEY root, const std::wstring& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// Everything an earlier installation in this session left outside the data
// folder goes, so that what is found afterwards was written by the test's.
void ForgetInstallations() {
  DeleteFileW((ShellFolder(CSIDL_DESKTOPDIRECTORY) + kLinkName).c_str());
  RemoveTree(ShellFolder(CSIDL_PROGRAMS) + kStartMenuFolder);
  DeleteRegistryTree(HKEY_CURRENT_USER, kProcessUninstallKey);
  HKEY paths = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"software\\dorvgame\\path", 0, KEY_SET_VALUE, &paths) ==
      ERROR_SUCCESS) {
    RegDeleteValueW(paths, kProduct);
    RegCloseKey(paths);
  }
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
    for (const wchar_t* key : kPluginKeys) DeleteRegistryTree(root, key);
}

// "/install" whose program cannot be put into the data folder fails with the
// system's error code of that step and leaves nothing outside what was in
// the way: no link, no install-folder value, no uninstall entry, no plug-in
// registration.
struct FailedInstallCase {
  const char* name;
  // Puts something in the way of the data folder (which ends in '\\').
  bool (*block)(const std::wstring& data);
  long code;
};

class FailedInstallTest : public testing::TestWithParam<FailedInstallCase> {};

TEST_P(FailedInstallTest, EndsWithTheErrorAndLeavesNothing) {
  const FailedInstallCase& c = GetParam();
  RunFolder folder(ProcessConfiguration());
  const std::wstring data = DataFolder(kProduct);
  const std::wstring blocker = data.substr(0, data.size() - 1);
  ForgetInstallations();
  ASSERT_TRUE(c.block(data));

  LauncherProcess install(folder.Path() + L"velmor_test.exe", L"/install", folder.Path());
  ASSERT_TRUE(install.Ok());
  EXPECT_EQ(c.code, install.ExitCode(kBoundMs));

  const DWORD program = GetFileAttributesW((data + L"wendrastkulpo_beta.exe").c_str());
  EXPECT_TRUE(program == INVALID_FILE_ATTRIBUTES || (program & FILE_ATTRIBUTE_DIRECTORY))
      << "no program was copied";
  EXPECT_EQ(std::string::npos, ReadText(data + L"runstate.cfg").find("[Installed]"));
  EXPECT_FALSE(Exists(ShellFolder(CSIDL_DESKTOPDIRECTORY) + kLinkName));
  EXPECT_FALSE(Exists(ShellFolder(CSIDL_PROGRAMS) + kStartMenuFolder));
  EXPECT_FALSE(ReadRegistryText(L"software\\dorvgame\\path", kProduct, nullptr));
  EXPECT_FALSE(RegistryKeyExists(kProcessUninstallKey));
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
    for (const wchar_t* key : kPluginKeys) EXPECT_FALSE(KeyExists(root, key)) << WideToUtf8(key);

  DeleteFileW(blocker.c_str());
  RemoveTree(data);
}

INSTANTIATE_TEST_SUITE_P(
    WhatStopsTheCopy, FailedInstallTest,
    testing::Values(
        FailedInstallCase{"AFileInPlaceOfTheDataFolder",
                          [](const std::wstring& data) {
                            CreateDirectoryW(ProductsFolder().c_str(), nullptr);
                            return WriteWholeFile(data.substr(0, data.size() - 1), "in the way");
                          },
                          ERROR_ALREADY_EXISTS},
        FailedInstallCase{"AFolderInPlaceOfTheProgram",
                          [](const std::wstring& data) {
                            CreateDirectoryW(ProductsFolder().c_str(), nullptr);
                            CreateDirectoryW(data.c_str(), nullptr);
                            return CreateDirectoryW((data + L"wendrastkulpo_beta.exe").c_str(),
                                                    nullptr) != FALSE;
                          },
                          ERROR_ACCESS_DENIED}),
    [](const testing::TestParamInfo<FailedInstallCase>& info) {
      return std::string(info.param.name);
    });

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

// A game whose step reports success and abort together stays loaded, not
// running, in the failed loader; the player closes the window (and confirms)
// and only then is the game ended: its exit, then the library's unload.
TEST(LauncherProcessTest, AnAbortedGameIsEndedWhenThePlayerCloses) {
  RunFolder folder(ProcessConfiguration(), L"game");
  ASSERT_TRUE(WriteWholeFile(folder.Path() + L"samplegame.ini",
                             "init_pending=1\nstep.1=0,1,1,0.5\n"));
  const std::wstring log = DataFolder(kProduct) + L"gameupdater.log";
  LauncherProcess child(folder.Path() + L"velmor_test.exe", L"", folder.Path());
  ASSERT_TRUE(child.Ok());
  HWND window = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (window = FindLauncherWindow(child.Id())) != nullptr; },
                        kBoundMs));
  ASSERT_TRUE(WaitUntil([&] {
    return ReadText(log).find("Loader enters Failed") != std::string::npos;
  }, kBoundMs)) << ReadText(log);
  const std::wstring game = folder.Path() + L"samplegame.log";
  EXPECT_EQ(std::string::npos, ReadText(game).find("Exit")) << ReadText(game);
  // The close is confirmed in the launcher's question ("sure_to_exit").
  DialogDriver driver({{L"\x63D0\x793A", DialogDriver::kClickOk}});
  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_TRUE(driver.Finish()[0].found);
  EXPECT_EQ(0, child.ExitCode(kBoundMs));
  const std::string calls = ReadText(game);
  const size_t exit = calls.find("Exit");
  ASSERT_NE(std::string::npos, exit) << calls;
  EXPECT_LT(exit, calls.find("Unload")) << calls;
}

// "/checkinstall" (after a self-update) installs and then runs; an
// installation that failed does not stop the run, and the run's log says
// why it failed.
TEST(LauncherProcessTest, ACheckedInstallationThatFailsIsLoggedAndTheRunGoesOn) {
  RunFolder folder(ProcessConfiguration());
  const std::wstring data = DataFolder(kProduct);
  CreateDirectoryW(ProductsFolder().c_str(), nullptr);
  CreateDirectoryW(data.c_str(), nullptr);
  ASSERT_TRUE(CreateDirectoryW((data + L"wendrastkulpo_beta.exe").c_str(), nullptr));
  LauncherProcess child(folder.Path() + L"velmor_test.exe", L"/checkinstall", folder.Path());
  ASSERT_TRUE(child.Ok());
  HWND window = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (window = FindLauncherWindow(child.Id())) != nullptr; },
                        kBoundMs));
  ASSERT_TRUE(WaitUntil([&] {
    return ReadText(data + L"gameupdater.log").find("Exit log manager.") != std::string::npos;
  }, kBoundMs));
  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(0, child.ExitCode(kBoundMs));
  const std::string log = ReadText(data + L"gameupdater.log");
  EXPECT_NE(std::string::npos, log.find("Started to check the installation.")) << log;
  EXPECT_NE(std::string::npos, log.find("Cannot install the launcher: error 5.")) << log;
  EXPECT_NE(std::string::npos, log.find("Loader initialised.")) << log;
  EXPECT_EQ(std::string::npos, ReadText(data + L"runstate.cfg").find("[Installed]"));
  RemoveTree(data);
}

// The folders below "dorvgame" in the local application data.
std::set<std::wstring> ProductFolders() {
  std::set<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((DataFolder(L"") + L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != L"." && name != L"..")
      names.insert(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

// The installer, the normal run (moving itself into its run folder, its log
// and run state) and the uninstaller all find the one folder the name gives
// (spelling, as the file system shows it), and nothing of the product is
// left after the uninstall.
// The process configuration for the product name, running in the local
// data folder. The run there takes its configuration from a file beside
// it, which the uninstall removes with the product.
std::string InstalledConfiguration(const std::wstring& name) {
  std::string configuration = ProcessConfiguration();
  configuration = Replaced(configuration, "ProductName=\"VelmorProcess\"",
                           "ProductName=\"" + WideToUtf8(name) + "\"");
  configuration = Replaced(configuration, "RunPlace=\"CurrentDirectory\"",
                           "RunPlace=\"LocalAppData\"");
  return Replaced(configuration, "<File Path=\"runstate.cfg\"/>",
                  "<File Path=\"runstate.cfg\"/><File Path=\"velmor_test.xml\"/>");
}

// The folder a path names, as its long form spells it.
std::wstring LongPathOf(const std::wstring& path) {
  wchar_t buffer[2048] = {0};
  const DWORD length = GetLongPathNameW(path.c_str(), buffer, 2048);
  return length > 0 && length < 2048 ? std::wstring(buffer, length) : path;
}

void KeepsOneFolderFromInstallToUninstall(const std::wstring& name,
                                          const std::wstring& spelling) {
  SCOPED_TRACE(WideToUtf8(name));
  EXPECT_EQ(WideToAnsi(spelling), ProductFolderName(name));
  const std::wstring data = DataFolder(spelling);
  const wchar_t kUninstallKey[] =
      L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
      L"{2A9F6E03-D15C-4B87-8F64-C03A1E7B92D5}";
  RunFolder folder(InstalledConfiguration(name));
  RemoveTree(data);
  const std::set<std::wstring> before = ProductFolders();

  LauncherProcess install(folder.Path() + L"velmor_test.exe", L"/install", folder.Path());
  ASSERT_TRUE(install.Ok());
  ASSERT_EQ(0, install.ExitCode(kBoundMs));
  const std::wstring installed = data + L"wendrastkulpo_beta.exe";
  ASSERT_TRUE(Exists(installed)) << WideToUtf8(data);
  std::wstring recorded;
  EXPECT_TRUE(ReadRegistryText(L"software\\dorvgame\\path", spelling, &recorded));
  // The plug-ins read the value through the ANSI code page: a spelling of
  // the folder it holds exactly (the short one for a user's folder outside).
  EXPECT_EQ(recorded, AnsiToWide(WideToAnsi(recorded))) << WideToUtf8(recorded);
  EXPECT_EQ(data, LongPathOf(recorded));
  EXPECT_TRUE(RegistryKeyExists(kUninstallKey));

  // Started where it was saved, the launcher moves on to its installed copy.
  ASSERT_TRUE(CopyFileW((folder.Path() + L"velmor_test.xml").c_str(),
                        (data + L"velmor_test.xml").c_str(), FALSE));
  ASSERT_TRUE(CopyFileW((folder.Path() + L"game.dll").c_str(), (data + L"game.dll").c_str(),
                        FALSE));
  LauncherProcess first(folder.Path() + L"velmor_test.exe", L"", folder.Path());
  ASSERT_TRUE(first.Ok());
  EXPECT_EQ(0, first.ExitCode(kBoundMs)) << "it moves and ends";
  HWND window = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (window = FindLauncherWindow(0)) != nullptr; }, kBoundMs));
  LauncherProcess running(window);
  ASSERT_TRUE(WaitUntil([&] {
    return ReadText(data + L"gameupdater.log").find("Exit log manager.") != std::string::npos;
  }, kBoundMs)) << WideToUtf8(data);
  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(0, running.ExitCode(kBoundMs));
  EXPECT_NE(std::string::npos, ReadText(data + L"gameupdater.log").find("Loader initialised."));
  const std::string state = ReadText(data + L"runstate.cfg");
  for (const char* event : {"[SilentInstall]=true;", "[Installed]=true;", "[RunClient]=true;"})
    EXPECT_NE(std::string::npos, state.find(event)) << event;
  for (const wchar_t* file : {L"gameupdater.log", L"runstate.cfg"})
    EXPECT_FALSE(Exists(folder.Path() + file)) << WideToUtf8(file);
  std::set<std::wstring> made = ProductFolders();
  for (const std::wstring& old : before) made.erase(old);
  made.erase(L"kvtplayer");
  EXPECT_EQ(std::set<std::wstring>({spelling}), made) << "one product folder";

  // Started as its own links start it: in its folder.
  LauncherProcess uninstall(installed, L"/uninstall /silent /plugin", data);
  ASSERT_TRUE(uninstall.Ok());
  EXPECT_EQ(0, uninstall.ExitCode(kBoundMs));
  // The command interpreter deletes the parked program once it has ended.
  const std::wstring parked = ShellFolder(CSIDL_WINDOWS).substr(0, 3) +
                              L"wendrastkulpo_beta.exe.kvt.uninstall";
  EXPECT_TRUE(WaitUntil([&] { return !Exists(parked) && !Exists(data); }, kBoundMs))
      << testing::PrintToString(InstallTestFiles::ListFiles(data)) << Exists(parked);
  EXPECT_FALSE(ReadRegistryText(L"software\\dorvgame\\path", spelling, nullptr));
  EXPECT_FALSE(RegistryKeyExists(kUninstallKey));
  std::set<std::wstring> left = ProductFolders();
  for (const std::wstring& old : before) left.erase(old);
  EXPECT_EQ(std::set<std::wstring>(), left) << "no product folder is left";
}

// This runs under each of the code pages 1252, 950 and 949 (each run checks
// it got its code page).
void ExpectRequestedCodePage() {
  const unsigned requested = ProductNameTable::RequestedCodePage();
  if (requested != 0) {
    ASSERT_EQ(requested, GetACP());
  }
}

// A name that none of the three code pages holds: its folder is the
// percent-encoded spelling.
TEST(LauncherProcessTest, AProductNameOutsideTheCodePageKeepsOneFolderFromInstallToUninstall) {
  ASSERT_NO_FATAL_FAILURE(ExpectRequestedCodePage());
  KeepsOneFolderFromInstallToUninstall(L"\x5929\x9F99\x516B\x90E8",
                                       L"%E5%A4%A9%E9%BE%99%E5%85%AB%E9%83%A8");
}

// A name outside ASCII that the run's code page holds: its folder is the
// name itself, spelled in the code page's own bytes, double-byte ones in 950
// and 949.
TEST(LauncherProcessTest, AProductNameTheCodePageHoldsKeepsOneFolderFromInstallToUninstall) {
  ASSERT_NO_FATAL_FAILURE(ExpectRequestedCodePage());
  std::wstring name;
  switch (GetACP()) {
    case 1252: name = L"Caf\u00E9"; break;
    case 950: name = L"\u904A\u6232"; break;
    case 949: name = L"\uAC8C\uC784"; break;
    default: GTEST_SKIP() << "no name of code page " << GetACP();
  }
  ASSERT_EQ(std::string::npos, ProductFolderName(name).find('%'));
  KeepsOneFolderFromInstallToUninstall(name, name);
}

// A name whose encoded spelling is as long as a product's folder name may be
// (80 bytes), which 950 and 949 hold exactly (24 bytes, as Hanja in 949):
// the deepest paths of the product's folder, in each code page.
TEST(LauncherProcessTest, AProductNameOfTheLongestSpellingKeepsOneFolderFromInstallToUninstall) {
  ASSERT_NO_FATAL_FAILURE(ExpectRequestedCodePage());
  const std::wstring name = L"Velmor" + std::wstring(8, wchar_t(0x904A)) + L"xx";
  std::wstring encoded = L"Velmor";
  for (int i = 0; i < 8; ++i) encoded += L"%E9%81%8A";
  encoded += L"xx";
  ASSERT_EQ(kMaxProductFolderNameLength, encoded.size());
  KeepsOneFolderFromInstallToUninstall(name, GetACP() == 1252 ? encoded : name);
}

// Every name of the shared table, with the spelling the table gives it in
// this run's code page: one folder from the installation through a run to
// the uninstall.
TEST(LauncherProcessTest, EveryNameOfTheTableKeepsOneFolderFromInstallToUninstall) {
  ASSERT_NO_FATAL_FAILURE(ExpectRequestedCodePage());
  for (const ProductNameTable::Case& c : ProductNameTable::kCases) {
    const char* spelling = ProductNameTable::Spelling(c);
    ASSERT_NE(nullptr, spelling) << "no spelling for code page " << GetACP();
    KeepsOneFolderFromInstallToUninstall(c.name, AnsiToWide(spelling));
  }
}

// The entries of the drive's root, where the uninstall parks files in use
// and where the command interpreter that deletes the program runs.
std::set<std::wstring> DriveRoot() {
  std::set<std::wstring> entries;
  const std::wstring root = ShellFolder(CSIDL_WINDOWS).substr(0, 3);
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((root + L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return entries;
  do {
    entries.insert(std::wstring(L"root:") + found.cFileName);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return entries;
}

// What an uninstall may remove: the product's folder and what lies in it,
// its install folder's value, its uninstall entry and its links.
bool RemovedByDesign(const std::wstring& entry, const std::wstring& spelling) {
  const std::wstring product = L"local:dorvgame\\" + spelling + L"\\";
  return entry.compare(0, product.size(), product) == 0 || entry == L"value:" + spelling ||
         entry == L"uninstall entry" || entry.compare(0, 8, L"desktop:") == 0 ||
         entry.compare(0, 9, L"programs:") == 0;
}

// A standard user on Windows may not write into the drive's root, so the
// running program cannot be parked there and stays in its data folder
// until the command interpreter deletes it. The interpreter's line must not
// hold the folder's name: U+0370 and "Velmor" is spelled "%CD%B0Velmor", and
// the interpreter reads "%CD%" as its current folder. The program goes, and
// nothing outside the product's folder changes.
void UninstallsWithItsParkingPlaceTaken(const std::wstring& name) {
  SCOPED_TRACE(WideToUtf8(name));
  const std::wstring spelling = AnsiToWide(ProductFolderName(name));
  const std::wstring data = DataFolder(spelling);
  RunFolder folder(InstalledConfiguration(name));
  RemoveTree(data);
  LauncherProcess install(folder.Path() + L"velmor_test.exe", L"/install", folder.Path());
  ASSERT_TRUE(install.Ok());
  ASSERT_EQ(0, install.ExitCode(kBoundMs));
  const std::wstring installed = data + L"wendrastkulpo_beta.exe";
  ASSERT_TRUE(Exists(installed));
  ASSERT_TRUE(CopyFileW((folder.Path() + L"velmor_test.xml").c_str(),
                        (data + L"velmor_test.xml").c_str(), FALSE));
  const std::wstring parking =
      ShellFolder(CSIDL_WINDOWS).substr(0, 3) + L"wendrastkulpo_beta.exe.kvt.uninstall";
  ASSERT_TRUE(CreateDirectoryW(parking.c_str(), nullptr)) << "a folder takes the parking place";
  std::set<std::wstring> before = WhatALauncherCouldTouch();
  for (const std::wstring& entry : DriveRoot()) before.insert(entry);

  LauncherProcess uninstall(installed, L"/uninstall /silent", data);
  ASSERT_TRUE(uninstall.Ok());
  EXPECT_EQ(0, uninstall.ExitCode(kBoundMs));
  EXPECT_TRUE(WaitUntil([&] { return !Exists(installed); }, kBoundMs))
      << testing::PrintToString(InstallTestFiles::ListFiles(data));
  std::set<std::wstring> after = WhatALauncherCouldTouch();
  for (const std::wstring& entry : DriveRoot()) after.insert(entry);
  for (const std::wstring& entry : before) {
    if (!after.count(entry)) {
      EXPECT_TRUE(RemovedByDesign(entry, spelling)) << WideToUtf8(entry);
    }
  }
  for (const std::wstring& entry : after) EXPECT_TRUE(before.count(entry)) << WideToUtf8(entry);

  RemoveDirectoryW(parking.c_str());
  RemoveTree(data);
}

TEST(LauncherProcessTest, AnUninstallWhoseParkingPlaceIsTakenDeletesTheProgramAndNothingElse) {
  UninstallsWithItsParkingPlaceTaken(L"\u0370Velmor");
  UninstallsWithItsParkingPlaceTaken(L"VelmorParked");
}

// The plug-ins lie in "kvtplayer" beside every product's folder. A product
// of that name, in any case, is refused; one named as the short name that
// Windows gives that folder gets a folder of its own. Neither's
// installation or uninstall touches the plug-ins another product installed.
TEST(LauncherProcessTest, NoProductNameReachesThePluginsOfAnother) {
  RunFolder other(ProcessConfiguration());
  ForgetInstallations();
  LauncherProcess installOther(other.Path() + L"velmor_test.exe", L"/install", other.Path());
  ASSERT_TRUE(installOther.Ok());
  ASSERT_EQ(0, installOther.ExitCode(kBoundMs));
  const std::wstring plugins = ProductsFolder() + L"\\kvtplayer";
  const std::wstring pluginFiles[] = {plugins + L"\\kvtplayer.ocx",
                                      plugins + L"\\npkvtplayer.dll"};
  for (const std::wstring& file : pluginFiles) ASSERT_TRUE(Exists(file)) << WideToUtf8(file);
  wchar_t shortPath[MAX_PATH] = {0};
  ASSERT_NE(0u, GetShortPathNameW(plugins.c_str(), shortPath, MAX_PATH));
  const std::wstring shortName = std::wstring(shortPath).substr(
      std::wstring(shortPath).find_last_of(L'\\') + 1);
  ASSERT_NE(L"kvtplayer", shortName) << "the plug-ins' folder has a short name";

  const struct {
    std::wstring name;
    long code;
  } cases[] = {{L"kvtplayer", ERROR_INVALID_NAME},
               {L"KVTPLAYER", ERROR_INVALID_NAME},
               {shortName, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.name));
    RunFolder folder(InstalledConfiguration(c.name));
    for (const wchar_t* arguments : {L"/install", L"/uninstall /silent"}) {
      LauncherProcess child(folder.Path() + L"velmor_test.exe", arguments, folder.Path());
      ASSERT_TRUE(child.Ok());
      EXPECT_EQ(c.code, child.ExitCode(kBoundMs)) << WideToUtf8(arguments);
      EXPECT_FALSE(Exists(plugins + L"\\wendrastkulpo_beta.exe")) << WideToUtf8(arguments);
      for (const std::wstring& file : pluginFiles) EXPECT_TRUE(Exists(file)) << WideToUtf8(file);
    }
  }
  ForgetInstallations();
}

const wchar_t kCyrillicUser[] = L"C:\\users\\\u041F\u043E\u043B\u044C\u0437\u043E\u0432\u0430"
                                L"\u0442\u0435\u043B\u044C";

// A user whose profile folder is named in letters the code page lacks (950
// and 1252 lack Cyrillic, 949 holds it): the launcher reaches its data
// folder by the folder's short name, and keeps one folder from the
// installation through a run to the uninstall.
TEST(LauncherProcessTest, AUserFolderOutsideTheCodePageKeepsOneFolderFromInstallToUninstall) {
  ASSERT_NO_FATAL_FAILURE(ExpectRequestedCodePage());
  LocalAppDataAt place(std::wstring(kCyrillicUser) + L"\\AppData\\Local");
  ASSERT_TRUE(place.IsSet());
  ASSERT_EQ(std::wstring(kCyrillicUser) + L"\\AppData\\Local\\", ShellFolder(CSIDL_LOCAL_APPDATA));
  KeepsOneFolderFromInstallToUninstall(L"VelmorProfile", L"VelmorProfile");
}

// Where the user's folder cannot be reached at all, the launcher says so to
// the player and ends with a code that is not 0; its silent modes end with
// the code alone. It never ends in silence, and writes nothing.
TEST(LauncherProcessTest, AUserFolderThatCannotBeReachedIsToldAndEndsTheLauncher) {
  const std::wstring blocker = std::wstring(kCyrillicUser) + L"-file";
  ASSERT_TRUE(WriteWholeFile(blocker, "a file where the profile's folder would be"));
  {
    LocalAppDataAt place(blocker + L"\\AppData\\Local");
    ASSERT_TRUE(place.IsSet());
    RunFolder folder(InstalledConfiguration(L"VelmorProfile"));
    {
      // "错误", the string table's title of the message.
      DialogDriver driver({{L"\x9519\x8BEF", DialogDriver::kClickOk}});
      LauncherProcess child(folder.Path() + L"velmor_test.exe", L"", folder.Path());
      ASSERT_TRUE(child.Ok());
      EXPECT_EQ(ERROR_PATH_NOT_FOUND, child.ExitCode(kBoundMs));
      EXPECT_TRUE(driver.Finish()[0].found) << "the player is told";
    }
    for (const wchar_t* arguments : {L"/install", L"/uninstall /silent"}) {
      LauncherProcess child(folder.Path() + L"velmor_test.exe", arguments, folder.Path());
      ASSERT_TRUE(child.Ok());
      EXPECT_EQ(ERROR_PATH_NOT_FOUND, child.ExitCode(kBoundMs)) << WideToUtf8(arguments);
      EXPECT_EQ(nullptr, FindLauncherWindow(child.Id()));
    }
    std::set<std::wstring> beside;
    ListTree(folder.Path(), L"", &beside);
    EXPECT_EQ(std::set<std::wstring>({L"game.dll", L"velmor_test.exe", L"velmor_test.xml"}),
              beside);
  }
  DeleteFileW(blocker.c_str());
}

}  // namespace
}  // namespace LauncherTests
