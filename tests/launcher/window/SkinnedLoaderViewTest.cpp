// The loader's phases on the skinned window as the program wires them: the
// shipped pictures and configuration, the launcher's own embedded browser
// over the stand-in control, checked in the window's composition image.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "../phases/LoaderFakes.h"
#include "ConfigLoaderSettings.h"
#include "ConfigMgr.h"
#include "LauncherMain.h"
#include "SkinnedLoaderView.h"
#include "StandInBrowser.h"
#include "WebBrowser.h"
#include "WebBrowserLogin.h"
#include "WindowTestSupport.h"

using namespace LoaderTests;
using namespace WindowTest;

namespace {

// The view that ViewProcedure forwards to. It is set before the window is created, so messages
// sent during creation already reach the view. TearDown clears it.
SkinnedLoaderView* g_view = nullptr;

LRESULT CALLBACK ViewProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (g_view != nullptr) return g_view->WindowProc(window, message, wParam, lParam);
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND CreateViewWindow(SkinnedLoaderView* view) {
  g_view = view;
  return CreateTestWindow(L"SkinnedLoaderViewTest", ViewProcedure);
}

// The view alone on a configuration of the test's.
class SkinnedViewTest : public ::testing::Test {
 protected:
  // Strings and configuration are read before the window exists. Attach passes no browser. Prepare
  // must succeed for the test to go on.
  void Load(const char* configText, const char* strings) {
    ASSERT_TRUE(config.ReadConfig(configText, std::strlen(configText)));
    ASSERT_TRUE(config.ReadStrings(strings, std::strlen(strings)));
    window = CreateViewWindow(&view);
    ASSERT_NE(window, nullptr);
    view.Attach(GetModuleHandleW(nullptr), window, nullptr, false);
    ASSERT_TRUE(view.Prepare());
  }
  // The view's UI is destroyed before its window. g_view is cleared so that later messages go to
  // DefWindowProcW.
  void TearDown() override {
    view.DestroyUI();
    if (window != nullptr) DestroyWindow(window);
    g_view = nullptr;
    Pump();
  }
  // Turns the view's left, top, width and height into a RECT, or returns all zeros when
  // BrowserArea fails.
  RECT Area() {
    RECT area = {0, 0, 0, 0};
    int left = 0, top = 0, width = 0, height = 0;
    if (view.BrowserArea(&left, &top, &width, &height))
      area = {left, top, left + width, top + height};
    return area;
  }

  ConfigMgr config;
  GameLoader loader;
  SkinnedLoaderView view{&config, &loader};
  HWND window = nullptr;
};

const char kStrings[] =
    "<String>"
    "<update_resource_progress>Updating %d%%</update_resource_progress>"
    "<please_login>Please log in</please_login>"
    "</String>";

// The browser area and the sub-progress bar placed against each other: each
// pass starts from the rectangles the one before left.
TEST_F(SkinnedViewTest, ASecondLayoutPassStartsFromTheFirstOnesRectangles) {
  // The two elements refer to each other, and the sub bar is 9 px high. First pass: the sub bar
  // sits below the browser's empty rectangle at 10..19, so the browser lands at 19 + 10 = 29 down
  // to 79. Second pass: the sub bar reads 79 and sits at 89..98, so the browser lands at 108..158.
  Load("<Config>"
       "<WebBrowser Point=\"TopLeft\" RelateTo=\"SubProgress\" RelatePoint=\"BottomLeft\""
       " X=\"0\" Y=\"10\" W=\"100\" H=\"50\"/>"
       "<SubProgress Point=\"TopLeft\" RelateTo=\"WebBrowser\" RelatePoint=\"BottomLeft\""
       " X=\"0\" Y=\"10\"/>"
       "</Config>",
       kStrings);
  ASSERT_EQ(view.Window().PictureSize(SkinPicture::SubProgressBar).cy, 9);
  // First pass (small skin): the sub bar reads the browser's (0, 0, 0, 0).
  RECT first = Area();
  EXPECT_EQ(first.top, 29);
  EXPECT_EQ(first.bottom, 79);
  // Second pass (main skin): the sub bar reads the browser's first place.
  view.SwitchToMainSkin();
  RECT second = Area();
  EXPECT_EQ(second.left, 0);
  EXPECT_EQ(second.top, 108);
  EXPECT_EQ(second.right, 100);
  EXPECT_EQ(second.bottom, 158);
}

TEST_F(SkinnedViewTest, AnIdWithoutEntryLeavesTheMessageAsItWas) {
  // An empty configuration; only the string table matters here.
  Load("<Config/>", kStrings);
  ASSERT_TRUE(view.SetMessage("please_login"));
  EXPECT_EQ(view.Window().MessageText(), L"Please log in");
  EXPECT_FALSE(view.SetMessage("no_such_text"));
  EXPECT_EQ(view.Window().MessageText(), L"Please log in");
}

TEST_F(SkinnedViewTest, ThePercentageIsTheBarsFractionTimesAHundredTruncated) {
  Load("<Config/>", kStrings);
  const struct {
    float progress;
    const wchar_t* text;
  } cases[] = {{0.29f, L"Updating 28%"}, {0.58f, L"Updating 57%"}, {0.425f, L"Updating 42%"},
               {0.0f, L"Updating 0%"},   {1.0f, L"Updating 100%"}};
  for (const auto& c : cases) {
    view.SetProgress(c.progress);
    ASSERT_TRUE(view.ShowUpdateProgressText());
    EXPECT_EQ(view.Window().MessageText(), c.text) << c.progress;
  }
}

// The loader with the shipped configuration, the page in the launcher's own
// browser and a game the test scripts.
struct LoginCase {
  // The name is used as the test name, loadCode is passed to the scripted game, and state is the
  // loader state the test waits for.
  const char* name;
  int32_t loadCode;
  int state;
};

class LoggedInAreaTest : public ::testing::TestWithParam<LoginCase> {
 protected:
  // The page stays loading until the test completes it. getRunGameParam is scripted to need two
  // calls before it yields its value. Updates are turned off, and 1000 steps keep the game from
  // finishing within the tick loop.
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    registration = new StandIn::Registration();
    StandIn::Reset();
    StandIn::Current().completeOnNavigate = false;
    StandIn::ScriptFunction function(L"getRunGameParam",
                                     StandIn::ScriptValue::Bstr(L"Login=success;ServerAddress=h"));
    function.callsBeforeValue = 2;
    StandIn::Current().page.functions.push_back(function);
    HINSTANCE instance = GetModuleHandleW(nullptr);
    ASSERT_TRUE(config.LoadConfig(instance));
    ASSERT_TRUE(config.LoadStrings(instance));
    settings = LoaderSettingsFromConfig(config);
    settings.updateEnabled = false;
    window = CreateViewWindow(&view);
    ASSERT_NE(window, nullptr);
    view.Attach(instance, window, &webBrowser, false);
    login.SetOwner(instance, window);
    game.script.loadCode = GetParam().loadCode;
    game.script.stepsUntilDone = 1000;
    loader.Attach(PortsOf(&settings, &view, &login, &reports, &game, &system, &log));
  }
  // The loader's UI is destroyed and its ports replaced with empty ones before the window goes.
  void TearDown() override {
    loader.DestroyUI();
    loader.Attach(LoaderPorts());
    if (window != nullptr) DestroyWindow(window);
    g_view = nullptr;
    Pump();
    delete registration;
    CoUninitialize();
  }
  // Pixels of the placeholder's rectangle that show the given picture, or
  // the background when picture is null.
  int PixelsShowing(HBITMAP picture) {
    // Compares each pixel of the placeholder rectangle in the composition with the picture, offset
    // by the rectangle's origin, or with the background at the same window point.
    const LauncherWindow& shown = view.Window();
    const RECT& area = shown.Rects().loadingWebBrowser;
    HBITMAP background = shown.CurrentBackground();
    int count = 0;
    for (int y = area.top; y < area.bottom; ++y) {
      for (int x = area.left; x < area.right; ++x) {
        DWORD source = picture ? PixelOf(picture, x - area.left, y - area.top)
                               : PixelOf(background, x, y);
        count += ColourOf(PixelOf(shown.CompositionBitmap(), x, y)) == ColourOf(source);
      }
    }
    return count;
  }
  // Zero for an empty rectangle, which the test rejects before counting pixels.
  int AreaPixels() {
    const RECT& area = view.Window().Rects().loadingWebBrowser;
    return (area.right - area.left) * (area.bottom - area.top);
  }

  StandIn::Registration* registration = nullptr;
  ConfigMgr config;
  LoaderSettings settings;
  GameLoader loader;
  SkinnedLoaderView view{&config, &loader};
  WebBrowser webBrowser;
  WebBrowserLogin login{&webBrowser};
  FakeReports reports;
  FakeGame game;
  FakeSystem system;
  RecordingLog log;
  HWND window = nullptr;
};

TEST_P(LoggedInAreaTest, AfterTheLoginThePageAreaShowsTheBackground) {
  ASSERT_TRUE(loader.Init(L"", false, false));
  loader.ShowLoader();
  Pump();
  // The page is still loading: its area shows the placeholder picture.
  HBITMAP placeholder = view.Window().Picture(SkinPicture::BrowserPlaceholder);
  ASSERT_TRUE(view.Window().IsMainSkin());
  ASSERT_GT(AreaPixels(), 0);
  // While loading, every pixel of the area shows the placeholder, and at least one pixel differs
  // from the background.
  ASSERT_EQ(PixelsShowing(placeholder), AreaPixels());
  ASSERT_LT(PixelsShowing(nullptr), AreaPixels());
  // Ticks at most 20 times, stopping once the expected state is reached.
  for (int i = 0; i < 20 && loader.state() != GetParam().state; ++i) {
    loader.Tick();
    Pump();
  }
  ASSERT_TRUE(loader.loggedIn());
  ASSERT_EQ(GetParam().state, loader.state());
  EXPECT_EQ(0, StandIn::Current().liveControls);
  EXPECT_FALSE(loader.browserShown());
  EXPECT_FALSE(view.Window().IsBrowserShown());
  // A whole repaint draws the background where the page was.
  SendMessageW(window, WM_PAINT, 0, 0);
  // After a full repaint, the whole area matches the background.
  EXPECT_EQ(PixelsShowing(nullptr), AreaPixels());
}

// Each case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(
    States, LoggedInAreaTest,
    testing::Values(LoginCase{"WhileTheGameLoads", 0, kLoaderLoadingGame},
                    LoginCase{"InFailed", 7, kLoaderFailed}),
    [](const testing::TestParamInfo<LoginCase>& info) { return std::string(info.param.name); });

// Checks the icon resource in the module, then registers the class and reads it back. The class is
// unregistered at the end, so it does not outlive the test.
TEST(LoaderWindowClassTest, TheClassCarriesTheLaunchersIcon) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  EXPECT_NE(nullptr, LoadIconW(instance, MAKEINTRESOURCEW(107)));
  ASSERT_NE(0, RegisterLoaderWindowClass(instance));
  WNDCLASSEXW info = {};
  info.cbSize = sizeof(info);
  ASSERT_TRUE(GetClassInfoExW(instance, L"VelMorClient", &info));
  EXPECT_NE(nullptr, info.hIcon);
  EXPECT_NE(nullptr, info.hIconSm);
  UnregisterClassW(L"VelMorClient", instance);
}

}  // namespace
