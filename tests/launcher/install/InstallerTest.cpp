/*
 * Tests Installer through InstallFixture, whose TestInstallEnvironment puts every folder in one
 * scratch tree and records run states and reports in memory. RunInstall installs with the sample
 * settings; Reset swaps in other settings or strings for a case. The checks cover the launcher's
 * copy in the data folder, the plug-ins unpacked and registered, the links on the desktop and in
 * the start-menu folder, the install-folder and uninstall registry values, and the records the
 * install leaves. FailedInstallTest blocks the program's copy in three ways and checks that the
 * error code is reported and nothing is left behind.
 */
#include <gtest/gtest.h>
#include <shlobj.h>

#include "InstallFixture.h"
#include "ShellLinkReader.h"

using InstallTestFiles::Exists;
using InstallTestFiles::ReadRegistryText;
using InstallTestFiles::ReadWholeFile;
using InstallTestFiles::RegistryKeyExists;
using InstallTestFiles::WriteWholeFile;
using TestFixtures::ReadShellLink;
using TestFixtures::ShellLinkContents;

namespace {

// A file that cannot be read gives "<missing>", so a failed comparison shows why instead of an
// empty string.
std::string Text(const std::wstring& path) {
  std::vector<char> bytes;
  if (!ReadWholeFile(path, bytes)) return "<missing>";
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

class InstallerTest : public InstallFixture {
 protected:
  // Matches TestInstallEnvironment::LocalDataFolder for the sample product name, with its trailing
  // separator.
  std::wstring DataFolder() { return env_->dorvgame + L"VelmorTestProduct\\"; }
  // The programs folder already ends in a separator; the name is the sample "start_menu_dir_name"
  // string.
  std::wstring StartMenu() { return env_->programs + L"Velmor Test\\"; }
};

TEST_F(InstallerTest, InstallsProgramPluginsLinksAndRegistry) {
  RunInstall();
  EXPECT_EQ(DataFolder(), installer_.InstallFolder());
  // The installed program is the fixture's launcher file, copied under the settings' updater file
  // name.
  EXPECT_EQ("launcher program", Text(DataFolder() + L"velmor_test.exe"));
  EXPECT_TRUE(Exists(env_->dorvgame + L"kvtplayer\\kvtplayer.ocx"));
  EXPECT_TRUE(Exists(env_->dorvgame + L"kvtplayer\\npkvtplayer.dll"));
  EXPECT_TRUE(PluginRegistered(L"kvtplayer.ocx"));
  EXPECT_TRUE(PluginRegistered(L"npkvtplayer.dll"));

  // The desktop path has no trailing separator, unlike the programs folder, so a separator is
  // added here.
  EXPECT_TRUE(Exists(env_->desktop + L"\\Play Velmor Test.lnk"));
  EXPECT_TRUE(Exists(StartMenu() + L"Play Velmor Test.lnk"));
  EXPECT_TRUE(Exists(env_->desktop + L"\\Velmor Test Home.lnk"));
  EXPECT_TRUE(Exists(StartMenu() + L"Velmor Test Home.lnk"));
  // A disabled file link is never created, although its string exists.
  EXPECT_FALSE(Exists(env_->desktop + L"\\Never.lnk"));

  std::wstring folder;
  ASSERT_TRUE(PathValue(&folder));
  EXPECT_EQ(DataFolder(), folder);
  struct Value {
    const wchar_t* name;
    std::wstring data;
  };
  const Value values[] = {
      {L"DisplayName", L"Velmor Test Product"},
      {L"DisplayIcon", DataFolder() + L"velmor_test.exe"},
      {L"DisplayVersion", L"1.0.0.0"},
      {L"Publisher", L"Velmor Test Publisher"},
      {L"UninstallString", L"\"" + DataFolder() + L"velmor_test.exe\" /uninstall"},
  };
  for (const Value& value : values) {
    std::wstring data;
    EXPECT_TRUE(ReadRegistryText(UninstallKey(), value.name, &data)) << value.name;
    EXPECT_EQ(value.data, data) << value.name;
  }
  // The "Installed" run state is recorded once, and exactly one report is made.
  EXPECT_EQ(1u, env_->runStates.count("Installed"));
  ASSERT_EQ(1u, env_->reports.size());
  EXPECT_EQ("SilentInstallSuccess", env_->reports[0].first);
  EXPECT_EQ(4, env_->reports[0].second);
}

TEST_F(InstallerTest, KeepsAProgramFileAlreadyInstalled) {
  env_->CreateFolderChain(DataFolder());
  ASSERT_TRUE(WriteWholeFile(DataFolder() + L"velmor_test.exe", "older copy"));
  RunInstall();
  // An existing program file is left as it is, not overwritten.
  EXPECT_EQ("older copy", Text(DataFolder() + L"velmor_test.exe"));
}

TEST_F(InstallerTest, LinkSwitchesSuppressOnlyTheirOwnList) {
  // The first switch suppresses only the file links and the second only the internet links; the
  // registry and plug-in steps still run.
  RunInstall(true, false);
  EXPECT_FALSE(Exists(env_->desktop + L"\\Play Velmor Test.lnk"));
  EXPECT_TRUE(Exists(env_->desktop + L"\\Velmor Test Home.lnk"));
  EXPECT_TRUE(PathValue(nullptr));
  EXPECT_TRUE(PluginRegistered(L"kvtplayer.ocx"));
  // The web link is deleted so that the second run's skipping of it can be seen; the play link
  // comes back on that run.
  DeleteFileW((env_->desktop + L"\\Velmor Test Home.lnk").c_str());
  RunInstall(false, true);
  EXPECT_TRUE(Exists(env_->desktop + L"\\Play Velmor Test.lnk"));
  EXPECT_FALSE(Exists(env_->desktop + L"\\Velmor Test Home.lnk"));
}

TEST_F(InstallerTest, WithoutUninstallEntryOnlyThePathValueIsWritten) {
  InstallSettings settings = SampleSettings();
  // With the uninstall entry disabled, the install-folder value is still written.
  settings.uninstallEnable = false;
  Reset(settings, SampleStrings());
  RunInstall();
  EXPECT_TRUE(PathValue(nullptr));
  EXPECT_FALSE(RegistryKeyExists(UninstallKey()));
}

TEST_F(InstallerTest, DisabledPluginsAreUnpackedButNotRegistered) {
  InstallSettings settings = SampleSettings();
  settings.pluginEnable = false;
  Reset(settings, SampleStrings());
  RunInstall();
  EXPECT_TRUE(Exists(env_->dorvgame + L"kvtplayer\\kvtplayer.ocx"));
  EXPECT_FALSE(PluginRegistered(L"kvtplayer.ocx"));
  EXPECT_FALSE(PluginRegistered(L"npkvtplayer.dll"));
}

TEST_F(InstallerTest, EmptyIdWritesNothingIntoTheListOfPrograms) {
  InstallSettings settings = SampleSettings();
  // UninstallKey is kUninstallKey followed by the id, so an empty id would name the shared parent
  // key. The checks show that no values land there.
  settings.uninstallId.clear();
  Reset(settings, SampleStrings());
  RunInstall();
  EXPECT_FALSE(ReadRegistryText(Installer::kUninstallKey, L"DisplayName", nullptr));
  EXPECT_FALSE(ReadRegistryText(Installer::kUninstallKey, L"UninstallString", nullptr));
}

TEST_F(InstallerTest, LinksCarryTargetArgumentsWorkingFolderAndIcon) {
  RunInstall();
  ShellLinkContents file = ReadShellLink(StartMenu() + L"Play Velmor Test.lnk");
  ASSERT_TRUE(file.loaded);
  EXPECT_EQ(DataFolder() + L"velmor_test.exe", file.path);
  // The file link takes its arguments from the shortcut's second field ("-play").
  EXPECT_EQ(L"-play", file.arguments);
  // A File without a folder part works in the install folder itself.
  EXPECT_EQ(DataFolder(), file.workingFolder);
  ShellLinkContents web = ReadShellLink(env_->desktop + L"\\Velmor Test Home.lnk");
  ASSERT_TRUE(web.loaded);
  // For an internet link the URL ends up as the link's arguments, the second field names an icon
  // in the data folder, and no working folder is set.
  EXPECT_EQ(L"http://game.invalid/home", web.arguments);
  EXPECT_EQ(DataFolder() + L"game.ico", web.iconFile);
  EXPECT_EQ(L"", web.workingFolder);
}

TEST_F(InstallerTest, RunAfterInstallStartsWhatIsAsked) {
  InstallSettings settings = SampleSettings();
  settings.runExe = true;
  settings.openUrl = true;
  Reset(settings, SampleStrings());
  RunInstall();
  // RunAfterInstall is called directly, without a new install, after the settings change.
  EXPECT_TRUE(installer_.RunAfterInstall());
  ASSERT_EQ(2u, env_->opened.size());
  // Openings are recorded as "file|parameters", program first and URL second; the URL has no
  // parameters, so its entry ends in "|".
  EXPECT_EQ(DataFolder() + L"velmor_test.exe|-first", env_->opened[0]);
  EXPECT_EQ(L"http://game.invalid/welcome|", env_->opened[1]);
  Reset(SampleSettings(), SampleStrings());
  // With both switches off it still succeeds but opens nothing.
  EXPECT_TRUE(installer_.RunAfterInstall());
  EXPECT_TRUE(env_->opened.empty());
}

// An installation without the launcher's program in the data folder is
// none: it ends with the system's error code of the failed step and leaves
// nothing that would point at the missing program (no link, no
// install-folder value, no uninstall entry, no plug-in unpacked or
// registered, no "Installed" record), and the folders made for the copy go
// again.
struct FailedInstallCase {
  // Also used as the test's name through the generator at the end of the suite.
  const char* name;
  // Puts something in the way; false when it could not.
  bool (*block)(TestInstallEnvironment& env, const std::wstring& dataFolder);
  // The code Error() must report after the failed install.
  DWORD error;
};

// gtest prints the parameter by its name instead of as raw bytes.
void PrintTo(const FailedInstallCase& c, std::ostream* out) { *out << c.name; }

class FailedInstallTest : public InstallerTest,
                          public testing::WithParamInterface<FailedInstallCase> {};

TEST_P(FailedInstallTest, EndsWithTheErrorAndLeavesNothing) {
  const FailedInstallCase& c = GetParam();
  // If the obstacle could not be set up, the case would prove nothing, so the test stops.
  ASSERT_TRUE(c.block(*env_, DataFolder()));
  // Snapshots taken before the install so that any file added or folder left by it shows up.
  const std::vector<std::wstring> blocked = InstallTestFiles::ListFiles(env_->root);
  const bool localFolder = Exists(env_->root + L"local");

  EXPECT_FALSE(installer_.Install());
  EXPECT_EQ(c.error, installer_.Error());

  EXPECT_EQ(blocked, InstallTestFiles::ListFiles(env_->root)) << "no file was added";
  EXPECT_EQ(localFolder, Exists(env_->root + L"local")) << "the folders made went again";
  EXPECT_FALSE(Exists(StartMenu()));
  EXPECT_FALSE(Exists(env_->dorvgame + L"kvtplayer"));
  EXPECT_FALSE(PathValue(nullptr));
  EXPECT_FALSE(RegistryKeyExists(UninstallKey()));
  EXPECT_FALSE(PluginRegistered(L"kvtplayer.ocx"));
  EXPECT_FALSE(PluginRegistered(L"npkvtplayer.dll"));
  EXPECT_TRUE(env_->runStates.empty());
  EXPECT_TRUE(env_->reports.empty());
}

INSTANTIATE_TEST_SUITE_P(
    WhatStopsTheCopy, FailedInstallTest,
    testing::Values(
        FailedInstallCase{"AFileInPlaceOfTheDataFolder",
                          [](TestInstallEnvironment& env, const std::wstring& data) {
                            // A file carrying the data folder's name without the trailing
                            // separator makes creating that folder fail with ERROR_ALREADY_EXISTS.
                            env.CreateFolderChain(env.dorvgame);
                            return WriteWholeFile(data.substr(0, data.size() - 1), "in the way");
                          },
                          ERROR_ALREADY_EXISTS},
        FailedInstallCase{"AFolderInPlaceOfTheProgram",
                          [](TestInstallEnvironment& env, const std::wstring& data) {
                            // A folder at the program's path makes the copy onto it fail with
                            // access denied; the Exists call confirms the folder was made.
                            return env.CreateFolderChain(data + L"velmor_test.exe\\") &&
                                   Exists(data + L"velmor_test.exe\\");
                          },
                          ERROR_ACCESS_DENIED},
        // The copy fails after the folders were made: they go again.
        FailedInstallCase{"NoProgramToCopy",
                          [](TestInstallEnvironment& env, const std::wstring&) {
                            // With the launcher file deleted, the copy source is gone once the
                            // folders are already made.
                            return DeleteFileW(env.launcher.c_str()) != FALSE;
                          },
                          ERROR_FILE_NOT_FOUND}),
    [](const testing::TestParamInfo<FailedInstallCase>& info) {
      // The case names hold only letters, so they are valid test names.
      return std::string(info.param.name);
    });

// Once the program is in place, the installation that failed before goes
// through.
TEST_F(InstallerTest, InstallsOnceTheWayIsFree) {
  // The same obstacle as the first failure case; one Installer object is then used for both
  // attempts.
  env_->CreateFolderChain(env_->dorvgame);
  const std::wstring blocker = DataFolder().substr(0, DataFolder().size() - 1);
  ASSERT_TRUE(WriteWholeFile(blocker, "in the way"));
  EXPECT_FALSE(installer_.Install());
  ASSERT_TRUE(DeleteFileW(blocker.c_str()));
  // After a failed attempt, the same object installs fully and Error() goes back to 0.
  EXPECT_TRUE(installer_.Install());
  EXPECT_EQ(0u, installer_.Error());
  EXPECT_EQ("launcher program", Text(DataFolder() + L"velmor_test.exe"));
  EXPECT_TRUE(PathValue(nullptr));
  EXPECT_TRUE(RegistryKeyExists(UninstallKey()));
}
