// The page's product name as the Netscape-API plug-in gets it (UTF-8 bytes
// in an NPString, through the plug-in's own table and script object): the
// product's data folder and the registry value of its install folder take
// the spelling of the table that the launcher and the control take too, in
// whichever of the code pages 1252, 950 and 949 this runs; names that may not
// name a folder are refused. The instance runs in this process on the game
// host's scripted file system.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "BrowserFunctions.h"
#include "BrowserObjects.h"
#include "GameHostTestSupport.h"
#include "PluginFunctions.h"
#include "ProductNameTable.h"
#include "Registry.h"
#include "ScriptPlayer.h"
#include "ScriptedFileSystem.h"
#include "TextConversion.h"

using namespace GameHostTest;

namespace {

const char kPathKey[] = "software\\dorvgame\\path";

class NpProductName : public ::testing::Test {
 protected:
  void SetUp() override {
    UsePrivateLogFolder();
    files.Install();
    Browser::FillFunctions(&browser_, sizeof(browser_), 27);
    KeepBrowserFunctions(browser_);
    std::memset(&funcs_, 0, sizeof(funcs_));
    funcs_.size = sizeof(funcs_);
    FillPluginFunctions(&funcs_);
  }

  void TearDown() override {
    ForgetBrowserFunctions();
    ScriptedFileSystem::Uninstall();
  }

  // Plays "SetProduct" of the name's bytes with the expected answer.
  int SetProduct(const std::string& bytes, const char* answer) {
    return ScriptPlayer::PlayOnNewInstance(
        funcs_, "setwindow\ncall SetProduct \"" + bytes + "\" 5 524288000 104857600 => " +
                    answer + "\n");
  }

  ScriptedFileSystem files;
  NPNetscapeFuncs browser_;
  NPPluginFuncs funcs_;
};

TEST_F(NpProductName, EveryNameOfTheTableTakesTheSharedSpelling) {
  const std::string suffix = "-np" + std::to_string(GetCurrentProcessId());
  for (const ProductNameTable::Case& c : ProductNameTable::kCases) {
    ASSERT_NE(nullptr, ProductNameTable::Spelling(c)) << "no spelling for code page " << GetACP();
    const std::string name = WideToUtf8(ProductNameTable::TestName(c, AnsiToWide(suffix)));
    const std::string folderName = ProductNameTable::TestSpelling(c, suffix);
    SCOPED_TRACE(name);
    ProductNameTable::WholeNameLock lock;
    ASSERT_TRUE(lock.Held());
    const std::string install = "C:\\Games\\" + std::to_string(&c - ProductNameTable::kCases);
    ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, AnsiToWide(kPathKey).c_str(),
                                  AnsiToWide(folderName).c_str(), AnsiToWide(install).c_str()));
    files.dataFolder.clear();
    EXPECT_EQ(0, SetProduct(name, "true"));
    EXPECT_EQ(ProductFolder(folderName), files.dataFolder);
    EXPECT_EQ(install + "\\data.pak", files.packagePath) << "the launcher's registry value";
    EXPECT_EQ(name, files.productName) << "the update servers get the page's name";
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, kPathKey, 0, KEY_SET_VALUE, &key));
    RegDeleteValueA(key, folderName.c_str());
    RegCloseKey(key);
    RemoveFolder(ProductFolder(folderName));
  }
}

TEST_F(NpProductName, NamesThatMayNotNameAFolderAreRefused) {
  const std::string refused[] = {"", "..", "Velmor?", "a/b", "CON", "com1.txt", "kvtplayer",
                                 "KVTPlayer",
                                 // Not "Velmor": the name goes on after the NUL.
                                 std::string("Velmor\0Other", 12)};
  for (const std::string& name : refused) {
    files.productName.clear();
    EXPECT_EQ(0, SetProduct(name, "false")) << name;
    EXPECT_TRUE(files.productName.empty()) << "no file system for " << name;
  }
}

// Bytes that are no UTF-8 name no product: the name is refused. Decoded
// leniently, as older Windows versions do, "Vel\xFFmor" would be another
// product's "Velmor".
TEST_F(NpProductName, ANameThatIsNoUtf8IsRefused) {
  for (const char* bytes : {"Vel\xFFmor", "Caf\xE9", "\xC3", "Vel\xC0\xAFmor", "\xED\xA0\x80"}) {
    files.productName.clear();
    EXPECT_EQ(0, SetProduct(bytes, "false")) << bytes;
    EXPECT_TRUE(files.productName.empty()) << "no file system for " << bytes;
  }
}

}  // namespace
