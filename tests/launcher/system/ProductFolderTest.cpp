// One data folder for the product, whoever asks: the normal run (its phases'
// folders, its log, its run state), the installer and the uninstaller all
// take the configuration's ProductName through the same folder helpers and
// the same spelling of it (ProductFolderName).
#include <gtest/gtest.h>

#include <shlobj.h>

#include <string>

#include "ConfigMgr.h"
#include "LauncherFolders.h"
#include "LauncherInstallEnvironment.h"
#include "LoaderSettings.h"
#include "LoaderSystem.h"
#include "LogMgr.h"
#include "RelocateSelf.h"
#include "RunState.h"
#include "TextConversion.h"

namespace {

std::string ShellFolder(int csidl) {
  char buffer[2048] = {};
  EXPECT_TRUE(SHGetSpecialFolderPathA(nullptr, buffer, csidl, TRUE));
  return WithTrailingSeparator(buffer);
}

bool FileExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

class ProductFolderTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (!folder_.empty()) {
      DeleteFileA((folder_ + "gameupdater.log").c_str());
      DeleteFileA((folder_ + "runstate.cfg").c_str());
      RemoveDirectoryA(folder_.c_str());
    }
    g_configMgr.productName.clear();
  }
  std::string folder_;
};

// "Velmör-<process>": a letter the ANSI code page has, but whose UTF-8
// bytes read as ANSI are two other letters.
TEST_F(ProductFolderTest, NonAsciiProductNameGivesEveryPathOneFolder) {
  const std::wstring name = L"Velm\u00f6r-" + std::to_wstring(GetCurrentProcessId());
  g_configMgr.productName = WideToUtf8(name);
  folder_ = ShellFolder(CSIDL_LOCAL_APPDATA) + "dorvgame\\" + WideToAnsi(name) + "\\";
  if (GetACP() != CP_UTF8) {
    ASSERT_NE(WideToAnsi(name), g_configMgr.productName);
  }

  // The normal run.
  EXPECT_EQ(folder_, GetLocalDataFolder());
  LoaderSystem system;
  std::string runFolder;
  ASSERT_TRUE(system.GetLocalDataFolder(&runFolder));
  EXPECT_EQ(folder_, runFolder);
  ASSERT_TRUE(system.GetLowIntegrityDataFolder(&runFolder));
  EXPECT_EQ(ShellFolder(CSIDL_INTERNET_CACHE) + "Low\\dorvgame\\" + WideToAnsi(name) + "\\",
            runFolder);
  LogMgr log;
  ASSERT_TRUE(log.Init());
  EXPECT_EQ(folder_ + "gameupdater.log", log.GetPath());
  log.Close();
  EXPECT_FALSE(TestAndSetRunState("RunClient"));
  EXPECT_TRUE(FileExists(folder_ + "runstate.cfg"));

  // The installer and the uninstaller share one environment.
  LauncherInstallEnvironment install(GetModuleHandleW(nullptr), g_configMgr);
  EXPECT_EQ(AnsiToWide(folder_), install.LocalDataFolder());
  EXPECT_EQ(AnsiToWide(runFolder), install.LowIntegrityDataFolder());

  // The install folder the installer records is the one the run reads.
  ASSERT_TRUE(install.SetRegistryString(L"software\\dorvgame\\path",
                                        install.Settings().productName, install.LocalDataFolder()));
  EXPECT_EQ(folder_, system.GetInstallFolder(g_configMgr.productName));
  EXPECT_TRUE(install.DeleteRegistryValue(L"software\\dorvgame\\path",
                                          install.Settings().productName));
  EXPECT_EQ("", system.GetInstallFolder(g_configMgr.productName));
}

// The bare "dorvgame" folder holds every product's data: with no product
// name nothing is handed out as this product's, so nothing is written there
// and the launcher does not move itself there.
TEST_F(ProductFolderTest, EmptyProductNameGivesNoFolderToAnyPath) {
  g_configMgr.productName.clear();
  const std::string shared = ShellFolder(CSIDL_LOCAL_APPDATA) + "dorvgame\\";
  DeleteFileA((shared + "runstate.cfg").c_str());
  DeleteFileA((shared + "gameupdater.log").c_str());

  LoaderSystem system;
  std::string folder = "unchanged";
  EXPECT_FALSE(system.GetLocalDataFolder(&folder));
  EXPECT_EQ("", folder);
  EXPECT_FALSE(system.GetLowIntegrityDataFolder(&folder));
  EXPECT_EQ("", system.GetInstallFolder(""));
  LogMgr log;
  EXPECT_FALSE(log.Init());
  EXPECT_FALSE(log.IsOpen());
  EXPECT_FALSE(TestAndSetRunState("RunClient"));
  EXPECT_FALSE(TestAndSetRunState("RunClient")) << "never recorded, so always new";
  EXPECT_FALSE(FileExists(shared + "runstate.cfg"));
  EXPECT_FALSE(FileExists(shared + "gameupdater.log"));

  LauncherInstallEnvironment install(GetModuleHandleW(nullptr), g_configMgr);
  EXPECT_EQ(L"", install.LocalDataFolder());
  EXPECT_EQ(L"", install.LowIntegrityDataFolder());

  LoaderSettings settings;
  settings.runPlace = kRunPlaceLocalAppData;
  EXPECT_FALSE(RelocateSelf(L"", settings, &system));
}

// The spelling of a name in the product's folders: the ANSI one where the
// code page has every letter as it is, else the configuration's bytes, so
// that a look-alike letter never gives two products one folder.
TEST(ProductFolderNameTest, IsTheExactAnsiSpellingOrTheConfigurationsBytes) {
  if (GetACP() != 1252) GTEST_SKIP() << "the table is written for code page 1252";
  const struct {
    const char* utf8;
    const char* folder;
  } cases[] = {
      {"Velmor", "Velmor"},
      {"Velm\xC3\xB6r", "Velm\xF6r"},                  // o with diaeresis is in 1252
      {"Velm\xC4\x81r", "Velm\xC4\x81r"},              // a with macron is not; no "Velmar"
      {"\xE6\xB2\x90\xE6\xA0\x8E", "\xE6\xB2\x90\xE6\xA0\x8E"},  // Chinese letters
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.folder, ProductFolderName(c.utf8)) << c.utf8;
}

}  // namespace
