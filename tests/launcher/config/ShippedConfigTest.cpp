#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "ConfigMgr.h"

namespace {

TEST(ShippedConfigTest, EmbeddedDocumentsLoad) {
  ConfigMgr config;
  // A null module name gives the handle of the running executable, so the resources must be linked
  // into the test binary itself.
  ASSERT_TRUE(config.LoadConfig(GetModuleHandleW(nullptr)));
  ASSERT_TRUE(config.LoadStrings(GetModuleHandleW(nullptr)));

  EXPECT_EQ(config.runPlace, kRunPlaceLocalAppData);
  EXPECT_TRUE(config.publishVersion);
  EXPECT_EQ(config.productName, "WendRastKulPo_Beta");
  EXPECT_EQ(config.updaterFileName, "wendrastkulpo_beta.exe");
  EXPECT_EQ(config.updateThreadCount, 4u);
  EXPECT_EQ(config.maxPackageSize, 104857600u);
  ASSERT_EQ(config.GetUpdateServerCount(), 6);
  EXPECT_EQ(config.updateServers[0].port, 9009);
  EXPECT_EQ(config.updateServers[5].port, 80);
  ASSERT_EQ(config.GetUpdateFileCount(), 4);
  EXPECT_TRUE(config.IsSystemDll(1));
  EXPECT_STREQ(config.GetUpdateFilePath(2), "game.dll");
  ASSERT_EQ(config.GetResourceGroupCount(), 4);
  EXPECT_STREQ(config.GetResourceGroupName(3), "dl_001_preload");
  EXPECT_NE(config.loginUrl.find("/controller/client.php?game_id=297&tpl_type=game1"),
            std::string::npos);
  EXPECT_EQ(config.loginUrl, config.reloginUrl);
  EXPECT_NE(config.statUrl.find(":9000/velmor_manager/api/stat/globalstat"), std::string::npos);
  EXPECT_EQ(config.webBrowser.x, 110);
  EXPECT_EQ(config.webBrowserWidth, 560);
  EXPECT_TRUE(config.webBrowserVisibleWhenReady);
  EXPECT_EQ(config.selfUpdateProgress.y, -95);
  EXPECT_EQ(config.uninstallPatterns.size(), 10u);
  EXPECT_EQ(config.uninstallId, "{2A9F6E03-D15C-4B87-8F64-C03A1E7B92D5}");
  EXPECT_EQ(config.GetNPPluginFile(), L"npkvtplayer.dll");
  ASSERT_EQ(config.fileShortcuts.size(), 1u);
  EXPECT_FALSE(config.internetShortcuts.front().enable);

  EXPECT_EQ(config.messageMap.size(), 37u);
  // What the launcher tells a user whose folders it cannot reach.
  EXPECT_EQ(config.messageMap.count("user_folder_error"), 1u);
  EXPECT_EQ(config.messageMap.count("user_folder_error_title"), 1u);
  EXPECT_EQ(config.messageMap.at("update_error").color, 0xFFu);
  EXPECT_EQ(config.messageMap.at("sure_to_exit").color, 0xFFFFFFu);
  std::wstring text;
  ASSERT_TRUE(config.GetString("updater_short_cut", &text));
  EXPECT_EQ(text, L"\x6C90\x680E\x8FED\x5DDD.lnk");
  ASSERT_TRUE(config.GetString("update_resource_progress", &text));
  wchar_t line[256];
  // The string is a printf-style format that takes one integer. Filling it with 42 must produce
  // "42%", which checks that it prints a literal percent sign after the number.
  swprintf(line, 256, text.c_str(), 42);
  EXPECT_NE(std::wstring(line).find(L"42%"), std::wstring::npos);
}

TEST(ShippedConfigTest, LoopbackVariantPointsEveryServerAtLoopback) {
  ConfigMgr config;
  // The build tree's source path is a Unix path; Wine maps it through Z:.
  std::string path = "Z:";
  // The path from the build macro uses forward slashes, and each slash becomes a backslash behind
  // the Z: drive prefix.
  for (const char* p = VELMOR_LOOPBACK_CONFIG_FILE; *p; ++p) path += *p == '/' ? '\\' : *p;
  std::ifstream file(path, std::ios::binary);
  ASSERT_TRUE(file) << path;
  // The whole file is read as raw bytes, the same buffer form that ReadConfig takes from a
  // resource.
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_TRUE(config.ReadConfig(text.data(), text.size()));
  ASSERT_GT(config.GetUpdateServerCount(), 0);
  for (const UpdateServerEntry& server : config.updateServers) EXPECT_EQ(server.host, "127.0.0.1");
  const std::string urls[] = {config.statUrl, config.loginUrl, config.reloginUrl,
                              config.governmentButtonUrl, config.bbsButtonUrl,
                              config.chargeButtonUrl, config.customServiceButtonUrl,
                              config.installSuccessUrl, config.internetShortcuts.front().target};
  // rfind with start position 0 can match only at the start, so this checks that each URL begins
  // with the loopback prefix followed by a port.
  for (const std::string& url : urls) EXPECT_EQ(url.rfind("http://127.0.0.1:", 0), 0u) << url;
}

}  // namespace
