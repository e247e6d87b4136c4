/*
 * Checks how ConfigMgr turns XML into its fields. Each case in a table is parsed with ReadConfig
 * and then checked by its own lambda, so one test covers defaults, number parsing, duplicate
 * attributes, element nesting and entity handling. Further tests check that broken documents and
 * resources are refused, and that the separate build-time reader ConfiguredProductName agrees with
 * ReadConfig on the product name. The last test checks how a string table read by ReadStrings
 * combines with configured message colours in GetMessageEntry and GetString. Each case uses a
 * fresh ConfigMgr, so no state carries from one case to the next.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "ConfigMgr.h"
#include "ConfiguredProductName.h"

namespace {

// Parses one snippet into a new ConfigMgr. A failed parse is reported as a non-fatal failure with
// the XML attached, and the object is still returned so the case's checks run and show which
// fields stayed at their defaults.
std::unique_ptr<ConfigMgr> Load(const std::string& xml) {
  auto config = std::make_unique<ConfigMgr>();
  EXPECT_TRUE(config->ReadConfig(xml.data(), xml.size())) << xml;
  return config;
}

// One table row: a label for SCOPED_TRACE, the document to parse, and the assertions to run on the
// result.
struct Case {
  const char* name;
  std::string xml;
  std::function<void(const ConfigMgr&)> check;
};

// The UTF-8 byte-order mark, put in front of documents to show that the reader skips it.
const std::string kBom = "\xEF\xBB\xBF";

TEST(ConfigMgrTest, ReadsEachSnippetAsWritten) {
  const Case cases[] = {
      {"empty Config", "<Config/>",
       [](const ConfigMgr& c) {
         // With no attributes or children every field keeps its default: the current directory as
         // run place, flags off, sizes and counts zero, no servers and no messages.
         EXPECT_EQ(c.runPlace, kRunPlaceCurrentDirectory);
         EXPECT_FALSE(c.publishVersion);
         EXPECT_FALSE(c.createShortCutOnDeskTop);
         EXPECT_FALSE(c.updateEnable);
         EXPECT_EQ(c.maxPackageSize, 0u);
         EXPECT_EQ(c.maxDeltaPackageSize, 0u);
         EXPECT_EQ(c.updateThreadCount, 0u);
         EXPECT_EQ(c.GetUpdateServerCount(), 0);
         EXPECT_TRUE(c.messageMap.empty());
       }},
      {"byte-order mark and declaration",
       kBom + "<?xml version=\"1.0\" encoding=\"utf-8\"?><!-- c --><Config RunPlace=\"InternetCache\"/>",
       [](const ConfigMgr& c) { EXPECT_EQ(c.runPlace, kRunPlaceInternetCache); }},
      {"run place names", "<Config RunPlace=\"LocalAppData\"/>",
       [](const ConfigMgr& c) { EXPECT_EQ(c.runPlace, kRunPlaceLocalAppData); }},
      {"run place lower case", "<Config RunPlace=\"localappdata\"/>",
       [](const ConfigMgr& c) { EXPECT_EQ(c.runPlace, kRunPlaceCurrentDirectory); }},
      {"booleans exact", "<Config PublishVersion=\"True\" CreateShortCutOnDeskTop=\"1\" "
                         "CreateShortCutOnStartMenu=\"true\"/>",
       [](const ConfigMgr& c) {
         // Boolean attributes match only the exact lower-case word "true", so "True" and "1" both
         // read as false.
         EXPECT_FALSE(c.publishVersion);
         EXPECT_FALSE(c.createShortCutOnDeskTop);
         EXPECT_TRUE(c.createShortCutOnStartMenu);
       }},
      {"last attribute wins in a loop",
       "<Config PublishVersion=\"true\" PublishVersion=\"false\" RunPlace=\"LocalAppData\" "
       "RunPlace=\"InternetCache\"/>",
       [](const ConfigMgr& c) {
         // When an attribute repeats on one element, each occurrence is applied in order, so the
         // last value is the one that stays.
         EXPECT_FALSE(c.publishVersion);
         EXPECT_EQ(c.runPlace, kRunPlaceInternetCache);
       }},
      {"update presets", "<Config><Update/></Config>",
       [](const ConfigMgr& c) {
         // An empty Update element still sets its presets: 524288000 is 500 × 1048576 bytes and
         // 104857600 is 100 × 1048576 bytes, with five threads and updates left disabled.
         EXPECT_EQ(c.maxPackageSize, 524288000u);
         EXPECT_EQ(c.maxDeltaPackageSize, 104857600u);
         EXPECT_EQ(c.updateThreadCount, 5u);
         EXPECT_FALSE(c.updateEnable);
       }},
      {"unsigned numbers in every base",
       "<Config><Update MaxPackageSize=\"0x6400000\" MaxDeltaPackageSize=\"0100\" "
       "UpdateThreadCount=\" 12abc\" Enable=\"true\" ProductName=\"P\"/></Config>",
       [](const ConfigMgr& c) {
         // The base is taken from the prefix: "0x6400000" is 6×16^6 + 4×16^5 = 104857600, and the
         // leading zero in "0100" makes it octal 64. " 12abc" skips the space and stops at the
         // first non-digit, giving 12.
         EXPECT_EQ(c.maxPackageSize, 104857600u);
         EXPECT_EQ(c.maxDeltaPackageSize, 64u);
         EXPECT_EQ(c.updateThreadCount, 12u);
         EXPECT_TRUE(c.updateEnable);
         EXPECT_EQ(c.productName, "P");
       }},
      {"upper-case hex prefix and garbage",
       "<Config><Update MaxPackageSize=\"0XFF\" MaxDeltaPackageSize=\"zz\"/></Config>",
       [](const ConfigMgr& c) {
         // "0X" is taken as hex just like "0x", and text with no leading digits reads as 0 rather
         // than failing the document.
         EXPECT_EQ(c.maxPackageSize, 255u);
         EXPECT_EQ(c.maxDeltaPackageSize, 0u);
       }},
      {"update servers",
       "<Config><Update><UpdateServers>"
       "<UpdateServer Server=\"a\" Port=\"9009\"/>"
       "<UpdateServer Server=\"b\" Port=\"0\"/>"
       "<UpdateServer Server=\"c\" Port=\"x80\"/>"
       "<UpdateServer Port=\"80\"/>"
       "<UpdateServer Server=\"d\" Port=\"9009abc\"/>"
       "<UpdateServer Server=\"\" Port=\" -7\"/>"
       "<UpdateServer Server=\"e\" Server=\"f\" Port=\"1\" Port=\"2\"/>"
       "</UpdateServers><UpdateServer Server=\"outside\" Port=\"1\"/></Update></Config>",
       [](const ConfigMgr& c) {
         // Seven UpdateServer entries sit inside UpdateServers, and those with port 0, an
         // unparsable port "x80" or no Server attribute are dropped. The one outside UpdateServers
         // is dropped too, and the four left keep their document order.
         ASSERT_EQ(c.GetUpdateServerCount(), 4);
         const char* host = nullptr;
         int32_t port = -1;
         ASSERT_TRUE(c.GetUpdateServer(0, &host, &port));
         EXPECT_STREQ(host, "a");
         EXPECT_EQ(port, 9009);
         ASSERT_TRUE(c.GetUpdateServer(1, &host, &port));
         // "9009abc" keeps its leading digits, so d is kept with port 9009.
         EXPECT_STREQ(host, "d");
         EXPECT_EQ(port, 9009);
         ASSERT_TRUE(c.GetUpdateServer(2, &host, &port));
         // An empty Server attribute still counts as present, and the signed port reads " -7" as
         // -7 after the space.
         EXPECT_STREQ(host, "");
         EXPECT_EQ(port, -7);
         ASSERT_TRUE(c.GetUpdateServer(3, &host, &port));
         // Both repeated attributes take their last value, so this entry is f on port 2.
         EXPECT_STREQ(host, "f");
         EXPECT_EQ(port, 2);
         // An index past the end returns false and resets both outputs to nullptr and 0, so
         // callers never keep values from an earlier call.
         EXPECT_FALSE(c.GetUpdateServer(4, &host, &port));
         EXPECT_EQ(host, nullptr);
         EXPECT_EQ(port, 0);
         // A negative index or a null output pointer is refused.
         EXPECT_FALSE(c.GetUpdateServer(-1, &host, &port));
         EXPECT_FALSE(c.GetUpdateServer(0, nullptr, &port));
       }},
      {"update files and groups",
       "<Config><Update><UpdateFiles><File Path=\"a.dll\" SystemDll=\"true\"/><File/>"
       "<File Path=\"b\" SystemDll=\"TRUE\"/></UpdateFiles><UpdateResourceGroups>"
       "<ResourceGroup Name=\"ui\"/><ResourceGroup/><ResourceGroup Name=\"\"/>"
       "</UpdateResourceGroups></Update></Config>",
       [](const ConfigMgr& c) {
         // A File without Path is dropped, leaving two entries.
         ASSERT_EQ(c.GetUpdateFileCount(), 2);
         EXPECT_STREQ(c.GetUpdateFilePath(0), "a.dll");
         EXPECT_TRUE(c.IsSystemDll(0));
         EXPECT_STREQ(c.GetUpdateFilePath(1), "b");
         // "TRUE" fails the exact "true" match, so b is not a system DLL. Out-of-range indexes
         // give nullptr or false.
         EXPECT_FALSE(c.IsSystemDll(1));
         EXPECT_EQ(c.GetUpdateFilePath(2), nullptr);
         EXPECT_FALSE(c.IsSystemDll(-1));
         // Unlike files, a ResourceGroup with an empty Name is kept. Only the one with no Name
         // attribute is dropped.
         ASSERT_EQ(c.GetResourceGroupCount(), 2);
         EXPECT_STREQ(c.GetResourceGroupName(0), "ui");
         EXPECT_STREQ(c.GetResourceGroupName(1), "");
         EXPECT_EQ(c.GetResourceGroupName(2), nullptr);
       }},
      {"a repeated Update replaces its lists",
       "<Config><Update><UpdateFiles><File Path=\"a\"/></UpdateFiles></Update>"
       "<Update><UpdateFiles><File Path=\"b\"/></UpdateFiles></Update></Config>",
       [](const ConfigMgr& c) {
         // The second Update starts its file list afresh rather than appending to it, so only b
         // remains.
         ASSERT_EQ(c.GetUpdateFileCount(), 1);
         EXPECT_STREQ(c.GetUpdateFilePath(0), "b");
       }},
      {"bare ampersand stays",
       "<Config><Login Enable=\"true\" Url=\"http://h/c.php?game_id=297&tpl_type=game1\" "
       "SendFirstRunParam=\"true\"/><Relogin Url=\"a&amp;b&#65;\"/></Config>",
       [](const ConfigMgr& c) {
         // A bare ampersand that does not start an entity is kept as a literal character, so query
         // strings can be written unescaped.
         EXPECT_EQ(c.loginUrl, "http://h/c.php?game_id=297&tpl_type=game1");
         EXPECT_TRUE(c.loginEnable);
         EXPECT_TRUE(c.loginSendFirstRunParam);
         // Known entities and numeric character references are decoded: "&amp;" gives "&" and
         // "&#65;" gives "A". Relogin has no Enable attribute, so its flag stays false.
         EXPECT_EQ(c.reloginUrl, "a&bA");
         EXPECT_FALSE(c.reloginEnable);
       }},
      {"layout from Point on",
       "<Config><Progress X=\"5\" Point=\"TopLeft\" RelateTo=\"Parent\" RelatePoint=\"TopRight\" "
       "Y=\" -17\"/><CloseButton X=\"3\" Y=\"4\" DisableWhenLoading=\"true\"/></Config>",
       [](const ConfigMgr& c) {
         // Layout attributes count only from Point onward. X comes before Point and is ignored,
         // leaving 0, while Y comes after it and is read with its leading space and sign as -17.
         EXPECT_EQ(c.progress.point, "TopLeft");
         EXPECT_EQ(c.progress.relateTo, "Parent");
         EXPECT_EQ(c.progress.relatePoint, "TopRight");
         EXPECT_EQ(c.progress.x, 0);
         EXPECT_EQ(c.progress.y, -17);
         // CloseButton has no Point at all, so its X and Y are never read, while
         // DisableWhenLoading is read regardless.
         EXPECT_EQ(c.closeButton.point, "");
         EXPECT_EQ(c.closeButton.x, 0);
         EXPECT_EQ(c.closeButton.y, 0);
         EXPECT_TRUE(c.closeButtonDisableWhenLoading);
       }},
      {"web browser presets and sizes",
       "<Config><WebBrowser W=\"1\" Point=\"TopCenter\" H=\"378\" VisibleWhenReady=\"true\" "
       "VisibleWhenReady=\"false\"/><Messages Point=\"A\" W=\"600\" Align=\"Left\"/>"
       "<SelfUpdateMessage Point=\"B\" W=\"300\" H=\"16\"/></Config>",
       [](const ConfigMgr& c) {
         // W=1 comes before Point, so the width keeps its preset of 500, while H after Point is
         // read. VisibleWhenReady repeats, and the last value, false, wins.
         EXPECT_EQ(c.webBrowserWidth, 500);
         EXPECT_EQ(c.webBrowserHeight, 378);
         EXPECT_FALSE(c.webBrowserVisibleWhenReady);
         EXPECT_EQ(c.messagesWidth, 600);
         // Messages has no H, so its height stays 0.
         EXPECT_EQ(c.messagesHeight, 0);
         EXPECT_EQ(c.messagesAlign, kAlignLeft);
         EXPECT_EQ(c.selfUpdateMessageWidth, 300);
         EXPECT_EQ(c.selfUpdateMessageHeight, 16);
       }},
      {"link buttons", "<Config><BBSButton Url=\"a\" Point=\"P\" X=\"455\" Url=\"b\"/></Config>",
       [](const ConfigMgr& c) {
         // Url is read both before and after Point and the later one wins, so Url does not follow
         // the Point rule that X does.
         EXPECT_EQ(c.bbsButtonUrl, "b");
         EXPECT_EQ(c.bbsButton.x, 455);
       }},
      {"messages",
       "<Config><Messages><Message ID=\"plain\"/><Message ID=\"red\" Color=\"0x0000FF\"/>"
       "<Message ID=\"states\" Color=\"1\" OverColor=\"0x10\" DownColor=\"010\"/>"
       "<Message ID=\"reboot\" ClickToReboot=\"true\" ClickToOpenUrl=\"http://x\"/>"
       "<Message ID=\"open\" ClickToOpenUrl=\"\"/><Message Color=\"5\"/>"
       "<Message ID=\"twice\" Color=\"1\"/><Message ID=\"twice\" OverColor=\"2\"/>"
       "</Messages></Config>",
       [](const ConfigMgr& c) {
         // Eight Message elements give six entries: the one with no ID is dropped, and the second
         // "twice" replaces the first.
         ASSERT_EQ(c.messageMap.size(), 6u);
         const MessageEntry& plain = c.messageMap.at("plain");
         // With no colour attributes, all three colours default to 0xFFFFFF.
         EXPECT_EQ(plain.color, 0xFFFFFFu);
         EXPECT_EQ(plain.overColor, 0xFFFFFFu);
         EXPECT_EQ(plain.downColor, 0xFFFFFFu);
         // An unset DownColor falls back to Color, so "red" gets 0xFF for both.
         EXPECT_EQ(c.messageMap.at("red").color, 0x000000FFu);
         EXPECT_EQ(c.messageMap.at("red").downColor, 0x000000FFu);
         const MessageEntry& states = c.messageMap.at("states");
         EXPECT_EQ(states.color, 1u);
         // Each colour is parsed in its own base: "0x10" is 16 and "010" is octal 8.
         EXPECT_EQ(states.overColor, 16u);
         EXPECT_EQ(states.downColor, 8u);
         const MessageEntry& reboot = c.messageMap.at("reboot");
         EXPECT_TRUE(reboot.clickToReboot);
         // When ClickToReboot is set, ClickToOpenUrl is not applied: the open flag stays false and
         // the URL is not stored.
         EXPECT_FALSE(reboot.clickToOpenUrl);
         EXPECT_EQ(reboot.url, "");
         // The presence of ClickToOpenUrl sets the flag even when its value is empty.
         EXPECT_TRUE(c.messageMap.at("open").clickToOpenUrl);
         EXPECT_EQ(c.messageMap.at("open").url, "");
         // The duplicate ID replaces the whole entry rather than merging with it. Color from the
         // first element is lost and falls back to its default, and only OverColor 2 remains.
         EXPECT_EQ(c.messageMap.at("twice").color, 0xFFFFFFu);
         EXPECT_EQ(c.messageMap.at("twice").overColor, 2u);
       }},
      {"install children only inside Install",
       "<Config><Plugin Enable=\"true\" NPPluginFile=\"outside.dll\"/><Install Enable=\"true\">"
       "<Plugin Enable=\"true\" IEPluginFile=\"a.ocx\" NPPluginFile=\"np.dll\"/>"
       "<FileShortCuts><ShortCut Enable=\"false\" File=\"f.exe\" Param=\"-p\" Url=\"u\" "
       "CreateOnDeskTop=\"true\" ShortCutFileStringID=\"fid\" ShortCutDescStringID=\"did\"/>"
       "</FileShortCuts><InternetShortCuts><ShortCut Enable=\"true\" Url=\"http://u\" "
       "IconFile=\"g.ico\" File=\"ignored\" CreateOnStartMenu=\"true\"/></InternetShortCuts>"
       "<InstallSuccess ShowDialog=\"true\" RunExe=\"true\" File=\"f\" Param=\"p\" "
       "OpenUrl=\"true\" Url=\"u\"/></Install>"
       "<Install><FileShortCuts><ShortCut File=\"second\"/></FileShortCuts></Install></Config>",
       [](const ConfigMgr& c) {
         // The Plugin outside Install is ignored, and only the one inside sets the plugin fields.
         EXPECT_TRUE(c.pluginEnable);
         EXPECT_EQ(c.iePluginFile, "a.ocx");
         EXPECT_EQ(c.GetNPPluginFile(), L"np.dll");
         EXPECT_TRUE(c.installEnable);  // the second Install has no Enable to change it
         // Unlike Update's lists, shortcuts from a second Install are appended to those from the
         // first. For a file shortcut, target holds File and second holds Param.
         ASSERT_EQ(c.fileShortcuts.size(), 2u);
         const ShortcutRecord& file = c.fileShortcuts.front();
         EXPECT_FALSE(file.enable);
         EXPECT_EQ(file.target, "f.exe");
         EXPECT_EQ(file.second, "-p");
         EXPECT_TRUE(file.createOnDeskTop);
         EXPECT_FALSE(file.createOnStartMenu);
         EXPECT_EQ(file.fileStringId, "fid");
         EXPECT_EQ(file.descStringId, "did");
         EXPECT_EQ(c.fileShortcuts.back().target, "second");
         ASSERT_EQ(c.internetShortcuts.size(), 1u);
         // For an internet shortcut, target holds Url and second holds IconFile, and its File
         // attribute is not read.
         EXPECT_EQ(c.internetShortcuts.front().target, "http://u");
         EXPECT_EQ(c.internetShortcuts.front().second, "g.ico");
         EXPECT_TRUE(c.installSuccessRunExe);
         EXPECT_TRUE(c.installSuccessOpenUrl);
         EXPECT_EQ(c.installSuccessParam, "p");
       }},
      {"uninstall patterns as UTF-16",
       "<Config><Uninstall Enable=\"true\" ID=\"{X}\" Version=\"1.0\" UninstallPlugin=\"true\">"
       "<File Path=\"*.log\"/><File/><File Path=\"\xE6\xB8\xB8.dat\"/></Uninstall></Config>",
       [](const ConfigMgr& c) {
         EXPECT_TRUE(c.uninstallEnable);
         EXPECT_TRUE(c.uninstallPlugin);
         EXPECT_EQ(c.uninstallId, "{X}");
         // The File without Path is dropped. The others are stored as UTF-16, so a three-byte
         // UTF-8 sequence becomes one wide character.
         ASSERT_EQ(c.uninstallPatterns.size(), 2u);
         EXPECT_EQ(c.uninstallPatterns.front(), L"*.log");
         EXPECT_EQ(c.uninstallPatterns.back(), L"\x6E38.dat");
       }},
      {"stat", "<Config><Stat Enable=\"true\" Url=\"http://s:9000/p\"/></Config>",
       [](const ConfigMgr& c) {
         EXPECT_TRUE(c.statEnable);
         EXPECT_EQ(c.statUrl, "http://s:9000/p");
       }},
  };
  // SCOPED_TRACE tags every failure inside the loop with the case label, since all cases share one
  // test.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto config = Load(c.xml);
    c.check(*config);
  }
}

// Each of these is refused: an empty buffer, an unclosed root, a root other than Config (including
// lower-case config), text that is not XML, and an attribute with no value.
TEST(ConfigMgrTest, RefusesBrokenDocuments) {
  const std::string cases[] = {"", "<Config>", "<String/>", "<config/>", "not xml", "<Config a=/>"};
  for (const std::string& xml : cases) {
    ConfigMgr config;
    EXPECT_FALSE(config.ReadConfig(xml.data(), xml.size())) << xml;
  }
  ConfigMgr config;
  // A null buffer is refused even with a nonzero size.
  EXPECT_FALSE(config.ReadConfig(nullptr, 5));
  // ReadStrings wants a String root, so a Config document fails there.
  EXPECT_FALSE(config.ReadStrings("<Config/>", 9));
  // A module without the resources.
  EXPECT_FALSE(config.LoadConfig(GetModuleHandleW(L"kernel32.dll")));
  // kernel32 is loaded in every process but carries neither embedded document, so both loaders
  // must report failure.
  EXPECT_FALSE(config.LoadStrings(GetModuleHandleW(L"kernel32.dll")));
}

// The build reads the product name of the configuration it embeds with a
// reader of its own (ConfiguredProductName, run on the build machine): it
// must take the name the launcher takes, or refuse the document where the
// launcher does, for every way of writing it.
TEST(ConfigMgrTest, TheBuildsReaderTakesTheProductNameTheLauncherTakes) {
  // Each case probes one way the two readers could disagree: repeated attributes or Update
  // elements, nesting, comments, letter case of names, a second root, entities and character
  // references, raw whitespace and single quotes. The last cases are documents that ReadConfig
  // refuses.
  const std::string cases[] = {
      "<Config/>", "<Config><Update/></Config>",
      "<Config><Update ProductName=\"Velmor\"/></Config>",
      kBom + "<?xml version=\"1.0\"?><Config><Update ProductName=\"\xE5\xA4\xA9\"/></Config>",
      "<Config><Update ProductName=\"a\" ProductName=\"b\"/></Config>",
      "<Config><Update ProductName=\"a\"/><Update ProductName=\"b\"/></Config>",
      "<Config><Update ProductName=\"a\"/><Update/></Config>",
      "<Config><Update ProductName=\"a\"><Update ProductName=\"inner\"/></Update></Config>",
      "<Config><!-- <Update ProductName=\"c\"/> --><Update ProductName=\"d\"/></Config>",
      "<Config><update ProductName=\"lower\"/><Update productname=\"lower\"/></Config>",
      "<Other/><Config><Update ProductName=\"second root\"/></Config>",
      "<Config><Update ProductName=\"Velmor&#10;\"/></Config>",
      "<Config><Update ProductName=\"Velmor\n\t\"/></Config>",
      "<Config><Update ProductName=\"Vel&#0;mor\"/></Config>",
      "<Config><Update ProductName=\"AT&amp;T &lt;&#x41;&gt; &quot;&apos;\"/></Config>",
      "<Config><Update ProductName=\"AT&T &unknown;\"/></Config>",
      "<Config><Update ProductName=\'single\'/></Config>",
      "", "<Config>", "<String/>", "not xml", "<Config a=/>"};
  for (const std::string& xml : cases) {
    SCOPED_TRACE(xml);
    ConfigMgr config;
    const bool read = config.ReadConfig(xml.data(), xml.size());
    std::string name = "unread";
    // Both readers must agree on whether to accept or refuse. The name is compared only when
    // ReadConfig accepted, because only then is productName set from the document.
    EXPECT_EQ(read, ConfiguredProductName(xml.data(), xml.size(), &name));
    if (read) {
      EXPECT_EQ(config.productName, name);
    }
  }
}

// ReadStrings adds text to entries already read by ReadConfig without losing their colours and
// click actions.
TEST(ConfigMgrTest, StringTableKeepsConfiguredColours) {
  ConfigMgr config;
  std::string xml = "<Config><Messages><Message ID=\"a\" Color=\"0x0000FF\" "
                    "ClickToOpenUrl=\"http://x\"/></Messages></Config>";
  ASSERT_TRUE(config.ReadConfig(xml.data(), xml.size()));
  std::string strings = kBom + "<String><a>first</a><b> spaced &amp; text </b><a>\xE6\x8F\x90</a>"
                               "<empty></empty></String>";
  // The string table may also start with a byte-order mark, and the key "a" appears twice.
  ASSERT_TRUE(config.ReadStrings(strings.data(), strings.size()));

  std::wstring text, url;
  uint32_t color = 0, over = 0, down = 0;
  bool reboot = true, open = false;
  ASSERT_TRUE(config.GetMessageEntry("a", &text, &color, &over, &down, &reboot, &open, &url));
  // The second "a" replaced the first, so the text is that element's single wide character.
  EXPECT_EQ(text, L"\x63D0");
  EXPECT_EQ(color, 0xFFu);
  EXPECT_EQ(down, 0xFFu);
  EXPECT_FALSE(reboot);
  EXPECT_TRUE(open);
  EXPECT_EQ(url, L"http://x");

  // "b" has text but no Message element, yet the lookup succeeds with the default colour, no click
  // action and an empty URL.
  ASSERT_TRUE(config.GetMessageEntry("b", &text, &color, &over, &down, &reboot, &open, &url));
  EXPECT_EQ(text, L" spaced & text ");
  EXPECT_EQ(color, 0xFFFFFFu);
  EXPECT_FALSE(open);
  EXPECT_EQ(url, L"");

  // An unknown key fails, clears the text and sets the colour to 0xFFFFFFFF, which differs from
  // the 0xFFFFFF default.
  EXPECT_FALSE(config.GetMessageEntry("none", &text, &color, &over, &down, &reboot, &open, &url));
  EXPECT_EQ(text, L"");
  EXPECT_EQ(color, 0xFFFFFFFFu);
  text = L"kept";
  // With one null output pointer the call fails before writing anything, so the text keeps its
  // value.
  EXPECT_FALSE(config.GetMessageEntry("a", &text, &color, &over, nullptr, &reboot, &open, &url));
  EXPECT_EQ(text, L"kept");
  EXPECT_FALSE(config.GetMessageEntry(nullptr, &text, &color, &over, &down, &reboot, &open, &url));

  std::wstring out = L"x";
  // An empty element counts as a found string with empty text, while a missing key fails and
  // clears the output.
  EXPECT_TRUE(config.GetString("empty", &out));
  EXPECT_EQ(out, L"");
  out = L"x";
  EXPECT_FALSE(config.GetString("none", &out));
  EXPECT_EQ(out, L"");
  EXPECT_FALSE(config.GetString(nullptr, &out));
}

}  // namespace
