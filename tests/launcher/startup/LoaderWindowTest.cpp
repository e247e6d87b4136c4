// The launcher's main window takes its title from the string table; a
// string table without it gives no window.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>

#include "ConfigMgr.h"
#include "LauncherMain.h"

namespace {

TEST(LoaderWindowTest, TitleComesFromTheStringTableAndWithoutItThereIsNoWindow) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  // The class must be registered before any loader window can be created; a zero atom stops the
  // test at once.
  ASSERT_NE(0, RegisterLoaderWindowClass(instance));

  const char withoutTitle[] = "<String><please_login>Log in</please_login></String>";
  // This table has no game_updater_title, so creation fails and no handle is kept.
  ASSERT_TRUE(g_configMgr.ReadStrings(withoutTitle, std::strlen(withoutTitle)));
  EXPECT_FALSE(CreateLoaderWindow(instance));
  EXPECT_EQ(nullptr, LoaderWindowHandle());

  const char withTitle[] = "<String><game_updater_title>Velmor Title</game_updater_title></String>";
  ASSERT_TRUE(g_configMgr.ReadStrings(withTitle, std::strlen(withTitle)));
  // After the table with the title is read, the already registered class yields a window.
  ASSERT_TRUE(CreateLoaderWindow(instance));
  HWND window = LoaderWindowHandle();
  ASSERT_NE(nullptr, window);
  wchar_t title[64] = {};
  GetWindowTextW(window, title, 64);
  EXPECT_STREQ(L"Velmor Title", title);
  // Creation leaves the window hidden; destroying it keeps later tests from finding it.
  EXPECT_FALSE(IsWindowVisible(window)) << "the loader shows it later";
  DestroyWindow(window);
}

}  // namespace
