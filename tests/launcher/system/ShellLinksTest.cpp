/*
 * Tests the shortcut helpers by making links in a scratch `TempFolder` and reading them back
 * through the `ReadShellLink` fixture, and checks the folder and link-path helpers.
 * `CreateUpdaterShortcuts` is driven through `Gate`, which records its calls and returns a preset
 * answer. That answer decides whether the desktop and Start-menu links get made. The updater test
 * uses names tied to this process ID and deletes what it made, so tests sharing the desktop do not
 * see each other's links.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <string>

#include "ConfigMgr.h"
#include "ShellLinkReader.h"
#include "ShellLinks.h"
#include "TempFolder.h"

namespace {

using TestFixtures::ReadShellLink;
using TestFixtures::ShellLinkContents;

class ShellLinksTest : public ::testing::Test {
 protected:
  // Creates an empty file under the given name so a link has a real target, and returns its full
  // path; the handle is closed at once.
  std::wstring Target(const wchar_t* name) {
    std::wstring path = folder_.Path() + name;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(file);
    return path;
  }
  TempFolder folder_;
};

TEST_F(ShellLinksTest, LinkHoldsEveryValueGiven) {
  std::wstring target = Target(L"game.exe");
  // The link name and the description use non-ASCII characters, so wide text is checked through
  // both the save and the read-back.
  std::wstring linkPath = folder_.Path() + L"\x6C90\x680E.lnk";
  ASSERT_TRUE(CreateShortcut(target.c_str(), L"/run fast", L"\x300A\x6C90\x300B",
                             folder_.Path().c_str(), (folder_.Path() + L"game.ico").c_str(),
                             linkPath.c_str()));
  ShellLinkContents link = ReadShellLink(linkPath);
  ASSERT_TRUE(link.loaded);
  EXPECT_EQ(link.path, target);
  EXPECT_EQ(link.arguments, L"/run fast");
  EXPECT_EQ(link.description, L"\x300A\x6C90\x300B");
  EXPECT_EQ(link.workingFolder, folder_.Path());
  EXPECT_EQ(link.iconFile, folder_.Path() + L"game.ico");
  // Only checks that the link is not saved as hidden; no particular show command is expected.
  EXPECT_NE(link.showCmd, SW_HIDE);
}

TEST_F(ShellLinksTest, EmptyValuesLeavePropertiesUnset) {
  std::wstring target = Target(L"game.exe");
  std::wstring linkPath = folder_.Path() + L"plain.lnk";
  // An empty string and a null pointer are both expected to leave the property unset on the saved
  // link.
  ASSERT_TRUE(CreateShortcut(target.c_str(), L"", nullptr, L"", nullptr, linkPath.c_str()));
  ShellLinkContents link = ReadShellLink(linkPath);
  ASSERT_TRUE(link.loaded);
  EXPECT_EQ(link.path, target);
  EXPECT_EQ(link.arguments, L"");
  EXPECT_EQ(link.description, L"");
  EXPECT_EQ(link.workingFolder, L"");
  EXPECT_EQ(link.iconFile, L"");
}

TEST_F(ShellLinksTest, NewLinkReplacesTheOldOne) {
  std::wstring linkPath = folder_.Path() + L"game.lnk";
  ASSERT_TRUE(CreateShortcut(Target(L"old.exe").c_str(), L"-old", nullptr, nullptr, nullptr,
                             linkPath.c_str()));
  // Null arguments on the second call must yield empty arguments, which shows the old file was
  // replaced rather than updated in place.
  ASSERT_TRUE(CreateShortcut(Target(L"new.exe").c_str(), nullptr, nullptr, nullptr, nullptr,
                             linkPath.c_str()));
  ShellLinkContents link = ReadShellLink(linkPath);
  ASSERT_TRUE(link.loaded);
  EXPECT_EQ(link.path, folder_.Path() + L"new.exe");
  EXPECT_EQ(link.arguments, L"");
}

TEST_F(ShellLinksTest, OldLinkIsGoneEvenWhenSavingTheNewOneFails) {
  std::wstring linkPath = folder_.Path() + L"game.lnk";
  ASSERT_TRUE(CreateShortcut(Target(L"old.exe").c_str(), nullptr, nullptr, nullptr, nullptr,
                             linkPath.c_str()));
  // A reader that shares deletion but not writing lets the old file be
  // deleted while it keeps the name taken, so the new link cannot be saved.
  HANDLE reader = CreateFileW(linkPath.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  // The save is expected to fail, yet the next check finds the old link gone, so the old link is
  // removed before the new one is written.
  EXPECT_FALSE(CreateShortcut(Target(L"new.exe").c_str(), nullptr, nullptr, nullptr, nullptr,
                              linkPath.c_str()));
  CloseHandle(reader);
  EXPECT_FALSE(FileExists(linkPath));
}

TEST_F(ShellLinksTest, RequiredArgumentsMissingFailAtOnce) {
  std::wstring linkPath = folder_.Path() + L"kept.lnk";
  ASSERT_TRUE(CreateShortcut(Target(L"a.exe").c_str(), nullptr, nullptr, nullptr, nullptr,
                             linkPath.c_str()));
  // A null target fails and leaves the existing link in place; a null link path also fails.
  EXPECT_FALSE(CreateShortcut(nullptr, nullptr, nullptr, nullptr, nullptr, linkPath.c_str()));
  EXPECT_TRUE(FileExists(linkPath));
  EXPECT_FALSE(CreateShortcut(L"a.exe", nullptr, nullptr, nullptr, nullptr, nullptr));
}

TEST_F(ShellLinksTest, FolderChainMakesEveryFolderOfThePath) {
  // Mixes `\` and `/` on purpose: both must count as separators when the folders are made one by
  // one.
  std::wstring path = folder_.Path() + L"a\\b/c\\d";
  EXPECT_TRUE(CreateFolderChain(path.c_str()));
  EXPECT_TRUE(FileExists(folder_.Path() + L"a\\b\\c\\d"));
  EXPECT_TRUE(CreateFolderChain(path.c_str()));  // existing folders are fine
  // A trailing separator must not produce an empty last folder or a failure.
  EXPECT_TRUE(CreateFolderChain((folder_.Path() + L"e\\").c_str()));
  EXPECT_TRUE(FileExists(folder_.Path() + L"e"));
  EXPECT_FALSE(CreateFolderChain(nullptr));
}

TEST(LinkPathTest, PlacingALinkWithoutANameFails) {
  ShortcutValues values;
  values.target = L"C:\\windows\\notepad.exe";
  EXPECT_FALSE(PlaceShortcutOnDesktop(L"", values));
}

TEST(LinkPathTest, OneSeparatorBetweenFolderAndName) {
  EXPECT_EQ(JoinLinkPath(L"C:\\Desk", L"x.lnk"), L"C:\\Desk\\x.lnk");
  EXPECT_EQ(JoinLinkPath(L"C:\\Desk\\", L"x.lnk"), L"C:\\Desk\\x.lnk");
  // A trailing `/` already counts as the separator, so no `\` is added after it.
  EXPECT_EQ(JoinLinkPath(L"C:\\Desk/", L"x.lnk"), L"C:\\Desk/x.lnk");
}

// Unlike the other test's helper, this one adds no trailing separator and ignores failure, which
// leaves an empty path.
std::wstring ShellFolder(int csidl) {
  wchar_t buffer[2048] = {};
  SHGetSpecialFolderPathW(nullptr, buffer, csidl, TRUE);
  return buffer;
}

int g_gateCalls = 0;
bool g_recordedBefore = false;
// Acts like a first-run check: it must be asked for `CreateShortCuts` exactly once per call, and
// it returns `g_recordedBefore` as "already done".
bool Gate(const char* name) {
  ++g_gateCalls;
  EXPECT_STREQ(name, "CreateShortCuts");
  return g_recordedBefore;
}

TEST(UpdaterShortcutsTest, MadeOnDesktopAndStartMenuOnlyOnTheFirstRun) {
  ASSERT_TRUE(g_configMgr.LoadConfig(GetModuleHandleW(nullptr)));
  ASSERT_TRUE(g_configMgr.LoadStrings(GetModuleHandleW(nullptr)));
  // Names of this process alone: other tests share the prefix's desktop.
  std::string unique = "velmor-test-" + std::to_string(GetCurrentProcessId());
  // Overrides the configured texts, so the link and menu folder names used next come from the
  // process-specific name.
  g_configMgr.messageMap["updater_short_cut"].text = unique + ".lnk";
  g_configMgr.messageMap["start_menu_dir_name"].text = unique;
  std::wstring name, menu;
  ASSERT_TRUE(g_configMgr.GetString("updater_short_cut", &name));
  ASSERT_TRUE(g_configMgr.GetString("start_menu_dir_name", &menu));
  std::wstring desktopLink = JoinLinkPath(ShellFolder(CSIDL_DESKTOPDIRECTORY), name);
  std::wstring menuFolder = JoinLinkPath(ShellFolder(CSIDL_PROGRAMS), menu);
  std::wstring menuLink = menuFolder + L"\\" + name;
  DeleteFileW(desktopLink.c_str());
  DeleteFileW(menuLink.c_str());

  g_recordedBefore = true;
  g_gateCalls = 0;
  // A gate reporting a previous run still counts as success, but no link may appear.
  EXPECT_TRUE(CreateUpdaterShortcuts(Gate));
  EXPECT_EQ(g_gateCalls, 1);
  EXPECT_FALSE(FileExists(desktopLink));
  EXPECT_FALSE(FileExists(menuLink));

  g_recordedBefore = false;
  // With the gate reporting a first run, both links are made. The desktop link points at this
  // executable, carries no arguments and takes its description from `updater_short_cut_desc`.
  EXPECT_TRUE(CreateUpdaterShortcuts(Gate));
  wchar_t exe[2048] = {};
  GetModuleFileNameW(nullptr, exe, 2048);
  ShellLinkContents onDesktop = ReadShellLink(desktopLink);
  ASSERT_TRUE(onDesktop.loaded);
  EXPECT_EQ(onDesktop.path, exe);
  std::wstring description;
  g_configMgr.GetString("updater_short_cut_desc", &description);
  EXPECT_EQ(onDesktop.description, description);
  EXPECT_EQ(onDesktop.arguments, L"");
  EXPECT_TRUE(ReadShellLink(menuLink).loaded);

  DeleteFileW(desktopLink.c_str());
  DeleteFileW(menuLink.c_str());
  // Removes the test's Start-menu folder once its link is deleted, because `RemoveDirectoryW` only
  // removes an empty folder.
  RemoveDirectoryW(menuFolder.c_str());
}

}  // namespace
