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
#include "ProductNameTable.h"
#include "LogMgr.h"
#include "Registry.h"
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

// Every name of the table, read from a configuration: the normal run (its
// folders, its log, its run state), the installer, the uninstaller and the
// install folder's registry value all take the one spelling of the table,
// in whichever of the code pages 1252, 950 and 949 this runs.
TEST_F(ProductFolderTest, NonAsciiProductNameGivesEveryPathOneFolder) {
  const std::string suffix = "-" + std::to_string(GetCurrentProcessId());
  for (const ProductNameTable::Case& c : ProductNameTable::kCases) {
    ASSERT_NE(nullptr, ProductNameTable::Spelling(c)) << "no spelling for code page " << GetACP();
    const std::string name = WideToUtf8(ProductNameTable::TestName(c, AnsiToWide(suffix)));
    SCOPED_TRACE(name);
    ProductNameTable::WholeNameLock lock;
    ASSERT_TRUE(lock.Held());
    const std::string configuration =
        "<Config><Update Enable=\"false\" ProductName=\"" + name + "\"/></Config>";
    ASSERT_TRUE(g_configMgr.ReadConfig(configuration.data(), configuration.size()));
    ASSERT_EQ(name, g_configMgr.productName);
    const std::string folderName = ProductNameTable::TestSpelling(c, suffix);
    EXPECT_EQ(folderName, ProductFolderName());
    folder_ = ShellFolder(CSIDL_LOCAL_APPDATA) + "dorvgame\\" + folderName + "\\";

    // The normal run.
    EXPECT_EQ(folder_, GetLocalDataFolder());
    LoaderSystem system;
    std::string runFolder;
    ASSERT_TRUE(system.GetLocalDataFolder(&runFolder));
    EXPECT_EQ(folder_, runFolder);
    ASSERT_TRUE(system.GetLowIntegrityDataFolder(&runFolder));
    EXPECT_EQ(ShellFolder(CSIDL_INTERNET_CACHE) + "Low\\dorvgame\\" + folderName + "\\",
              runFolder);
    LogMgr log;
    ASSERT_TRUE(log.Init());
    EXPECT_EQ(folder_ + "gameupdater.log", log.GetPath());
    log.Close();
    EXPECT_FALSE(TestAndSetRunState("RunClient"));
    EXPECT_TRUE(TestAndSetRunState("RunClient")) << "recorded where it is read";
    EXPECT_TRUE(FileExists(folder_ + "gameupdater.log"));
    EXPECT_TRUE(FileExists(folder_ + "runstate.cfg"));

    // The installer and the uninstaller share one environment.
    LauncherInstallEnvironment install(GetModuleHandleW(nullptr), g_configMgr);
    EXPECT_EQ(AnsiToWide(folder_), install.LocalDataFolder());
    EXPECT_EQ(AnsiToWide(runFolder), install.LowIntegrityDataFolder());
    EXPECT_EQ(AnsiToWide(folderName), install.Settings().productName);

    // The install folder the installer records is the one the run reads,
    // under the value name the plug-ins read too.
    ASSERT_TRUE(install.SetRegistryString(L"software\\dorvgame\\path",
                                          install.Settings().productName,
                                          install.LocalDataFolder()));
    EXPECT_EQ(folder_, system.GetInstallFolder(g_configMgr.productName));
    EXPECT_EQ(folder_, GetRegistryString(HKEY_CURRENT_USER, "software\\dorvgame\\path",
                                         folderName.c_str()));
    EXPECT_TRUE(install.DeleteRegistryValue(L"software\\dorvgame\\path",
                                            install.Settings().productName));
    EXPECT_EQ("", system.GetInstallFolder(g_configMgr.productName));
    TearDown();
    folder_.clear();
  }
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

// A name that may not name a folder gives no folder to any path; the
// launcher does not start with it at all.
TEST(ProductFolderNameTest, ARefusedNameGivesNoFolder) {
  for (const char* name : {"..", "", "Velmor?", "a\\b", "CON", "kvtplayer", "KvtPlayer"}) {
    g_configMgr.productName = name;
    EXPECT_EQ("", ProductFolderName()) << name;
    EXPECT_EQ("", GetLocalDataFolder()) << name;
    EXPECT_EQ("", GetLowIntegrityDataFolder()) << name;
    LauncherInstallEnvironment install(GetModuleHandleW(nullptr), g_configMgr);
    EXPECT_EQ(L"", install.LocalDataFolder()) << name;
  }
  g_configMgr.productName.clear();
}

// A name longer than a folder name may be, or with a last '.', gets a folder
// of its own below "dorvgame".
TEST(ProductFolderNameTest, ALongNameOrOneWithALastDotGetsAFolderOfItsOwn) {
  const std::string products = ShellFolder(CSIDL_LOCAL_APPDATA) + "dorvgame\\";
  g_configMgr.productName = std::string(230, 'V');
  const std::string shortened = std::string(46, 'V') + "%-";
  EXPECT_EQ(products + shortened, GetLocalDataFolder().substr(0, products.size() + 48));
  EXPECT_EQ(products.size() + 81, GetLocalDataFolder().size());
  g_configMgr.productName = "Velmor.";
  EXPECT_EQ(products + "Velmor%2E\\", GetLocalDataFolder());
  g_configMgr.productName.clear();
}

// A NUL that the configuration spells as a character reference stays in the
// name, which is then refused, rather than cutting it to the name before it.
TEST(ProductFolderNameTest, ANulInTheConfiguredNameIsNoEndOfIt) {
  const std::string configuration =
      "<Config><Update Enable=\"false\" ProductName=\"Velmor&#0;Other\"/></Config>";
  ASSERT_TRUE(g_configMgr.ReadConfig(configuration.data(), configuration.size()));
  EXPECT_EQ(std::string("Velmor\0Other", 12), g_configMgr.productName);
  EXPECT_EQ("", ProductFolderName());
  EXPECT_EQ("", GetLocalDataFolder());
  g_configMgr.productName.clear();
}

}  // namespace
