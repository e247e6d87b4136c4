// The game host for a user whose local application-data folder is named in
// letters the ANSI code page lacks (1252 and 950 lack Cyrillic, 949 holds
// it): the product's data folder is reached by the folder's short name, and
// the plug-ins' log lies in the folder itself. Where the folder cannot be
// reached at all, SetProduct logs why and refuses the product.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "FileText.h"
#include "GameHostTestSupport.h"
#include "GameLoader.h"
#include "LocalAppDataAt.h"
#include "ProductNameTable.h"
#include "ScriptedFileSystem.h"
#include "TextConversion.h"

using namespace GameHostTest;

namespace {

const wchar_t kCyrillicUser[] =
    L"C:\\users\\\u041F\u043E\u043B\u044C\u0437\u043E\u0432\u0430\u0442\u0435\u043B\u044C";

class UserFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    const unsigned requested = ProductNameTable::RequestedCodePage();
    if (requested != 0) {
      ASSERT_EQ(requested, GetACP());
    }
    files.Install();
  }
  void TearDown() override {
    if (loader) loader->Exit();
    loader.reset();
    ScriptedFileSystem::Uninstall();
  }
  void Start() {
    loader.reset(new GameLoader(HostFlavour::Netscape));
    ASSERT_TRUE(loader->Init(&owner, GetModuleHandleW(nullptr), nullptr));
  }

  ScriptedFileSystem files;
  RecordingOwner owner;
  std::unique_ptr<GameLoader> loader;
};

TEST_F(UserFolder, AFolderOutsideTheCodePageIsReachedByANameTheCodePageSpells) {
  const std::wstring local = std::wstring(kCyrillicUser) + L"\\AppData\\Local";
  LocalAppDataAt place(local);
  ASSERT_TRUE(place.IsSet());
  wchar_t shell[MAX_PATH] = {0};
  ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, shell, CSIDL_LOCAL_APPDATA, TRUE));
  ASSERT_EQ(local, shell);
  wchar_t shortForm[MAX_PATH] = {0};
  ASSERT_NE(0u, GetShortPathNameW(local.c_str(), shortForm, MAX_PATH));
  // 949 holds the name; the others reach it by its short name.
  const std::wstring reached = GetACP() == 949 ? local : std::wstring(shortForm);
  ASSERT_NE(GetACP() == 949, reached == shortForm) << "the folder has a short name of its own";

  Start();
  ASSERT_TRUE(loader->SetProduct("VelmorProfile", 5, 524288000, 104857600));
  EXPECT_EQ(WideToAnsi(reached) + "\\dorvgame\\VelmorProfile\\", files.dataFolder);
  EXPECT_EQ(AnsiToWide(files.dataFolder), reached + L"\\dorvgame\\VelmorProfile\\")
      << "the ANSI text names the folder";
  // The log lies in the user's folder itself, reached by its own name.
  EXPECT_NE(std::string::npos,
            FileText(local + L"\\dorvgame\\kvtplayer\\kvtplayer.log").find("Set product VelmorProfile"));
}

TEST_F(UserFolder, AFolderThatCannotBeReachedIsLoggedAndTheProductRefused) {
  const std::wstring blocker = std::wstring(kCyrillicUser) + L"-file";
  HANDLE file = CreateFileW(blocker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  CloseHandle(file);
  {
    LocalAppDataAt place(blocker + L"\\AppData\\Local");
    ASSERT_TRUE(place.IsSet());
    // The log needs a folder of its own to say it.
    UsePrivateLogFolder();
    Start();
    EXPECT_FALSE(loader->SetProduct("VelmorProfile", 5, 524288000, 104857600));
    EXPECT_TRUE(files.productName.empty()) << "no file system";
    EXPECT_NE(std::string::npos, PluginLogText().find("Set product failed: no data folder"))
        << PluginLogText();
    loader->Exit();
  }
  DeleteFileW(blocker.c_str());
}

}  // namespace
