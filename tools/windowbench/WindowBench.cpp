// Drawing figures of the launcher window on the shipped skins.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "AjpgPictureSource.h"
#include "ConfigMgr.h"
#include "ControlLayout.h"
#include "LauncherWindow.h"
#include "WindowLayout.h"

namespace {

// This is the layout used when the program has no configuration of its own. Each element places
// one control, either against Parent or against another control named in RelateTo. So Messages
// depends on SubProgress, SubProgress on Progress, and Progress on Parent.
const char kConfig[] =
    "<Config>"
    "<WebBrowser Point=\"TopLeft\" RelateTo=\"Parent\" RelatePoint=\"TopLeft\" X=\"480\" Y=\"120\""
    " W=\"500\" H=\"300\"/>"
    "<LoadingWebBrowser Point=\"Center\" RelateTo=\"WebBrowser\" RelatePoint=\"Center\"/>"
    "<SubProgress Point=\"BottomLeft\" RelateTo=\"Progress\" RelatePoint=\"TopLeft\" Y=\"-6\""
    " Visible=\"true\"/>"
    "<Progress Point=\"BottomCenter\" RelateTo=\"Parent\" RelatePoint=\"BottomCenter\" Y=\"-40\"/>"
    "<CloseButton Point=\"TopRight\" RelateTo=\"Parent\" RelatePoint=\"TopRight\" X=\"-14\" Y=\"12\"/>"
    "<Messages Point=\"BottomCenter\" RelateTo=\"SubProgress\" RelatePoint=\"TopCenter\" Y=\"-4\""
    " W=\"560\" H=\"20\"/>"
    "<SelfUpdateProgress Point=\"BottomCenter\" RelateTo=\"Parent\" RelatePoint=\"BottomCenter\""
    " Y=\"-30\"/>"
    "<SelfUpdateMessage Point=\"BottomCenter\" RelateTo=\"Progress\" RelatePoint=\"TopCenter\""
    " Y=\"-8\" W=\"300\" H=\"20\"/>"
    "</Config>";

// The host answers every request from the launcher window without side effects: exit is always
// confirmed and links are ignored. Layout runs LayoutWindow on this host's config, layout and
// window, so window has to be set before the launcher asks for a layout.
class BenchHost : public ILauncherWindowHost {
 public:
  bool Layout() override { return LayoutWindow(config, *window, layout); }
  void RestartUpdater() override {}
  ExitAnswer ConfirmExit(HWND) override { return ExitAnswer::Confirmed; }
  void OpenLink(int) override {}
  void OpenMessageUrl(const std::wstring&) override {}
  ConfigMgr config;
  ControlLayout layout;
  LauncherWindow* window = nullptr;
};

// The window procedure forwards to this once it is set. Messages sent while the window is being
// created arrive before then and go to DefWindowProcW.
LauncherWindow* current = nullptr;

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (current) return current->LoaderWindowProc(window, message, wParam, lParam);
  return DefWindowProcW(window, message, wParam, lParam);
}

// The composition image as a 32-bit BMP file, for a look at what was drawn.
bool SaveBitmap(HBITMAP bitmap, const char* path) {
  // GetObjectW fills in the full DIBSECTION only for a DIB section. Any other bitmap gives a
  // different size, and the save is refused.
  DIBSECTION section;
  if (GetObjectW(bitmap, sizeof(section), &section) != sizeof(section)) return false;
  // Pending GDI drawing is flushed so that bmBits holds the finished image before it is written
  // out.
  GdiFlush();
  // The size is the row stride times the number of rows. For example, 800 pixels of 32 bits give
  // 3200 bytes per row, and 600 rows give 1,920,000 bytes.
  DWORD imageSize = static_cast<DWORD>(section.dsBm.bmWidthBytes) * section.dsBm.bmHeight;
  BITMAPFILEHEADER file = {};
  file.bfType = 0x4D42;
  // The pixels follow the two headers directly, at 14 + 40 = 54 bytes, since a 32-bit image needs
  // no colour table.
  file.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
  file.bfSize = file.bfOffBits + imageSize;
  BITMAPINFOHEADER header = section.dsBmih;
  header.biSizeImage = imageSize;
  FILE* out = std::fopen(path, "wb");
  if (!out) return false;
  bool ok = std::fwrite(&file, sizeof(file), 1, out) == 1 &&
            std::fwrite(&header, sizeof(header), 1, out) == 1 &&
            std::fwrite(section.dsBm.bmBits, imageSize, 1, out) == 1;
  // The file is closed even when a write failed, and the result is true only if every write and
  // the close succeeded.
  return std::fclose(out) == 0 && ok;
}

// The tick difference is turned into milliseconds. For example, 30,000 ticks at a frequency of
// 10,000,000 Hz is 3 ms.
double Milliseconds(LARGE_INTEGER from, LARGE_INTEGER to) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return double(to.QuadPart - from.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

LARGE_INTEGER Now() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now;
}

}  // namespace

// The program prints the time from start to the first frame of the small skin, then the average of
// 50 full redraws and of 50 layered-window updates on the main skin. The image is saved as a BMP
// when a path is given as the first argument.
int main(int argc, char** argv) {
  // Each loop's total time is divided by this count to give a per-round average.
  const int rounds = 50;
  // The start is taken before anything is built, so the first-frame time includes loading the
  // config, making the window and setting up the skin.
  LARGE_INTEGER start = Now();
  LauncherWindow launcher;
  BenchHost host;
  host.window = &launcher;
  // The program's own configuration when it has one, else a small layout.
  if (!host.config.LoadConfig(GetModuleHandleW(nullptr)) &&
      !host.config.ReadConfig(kConfig, std::strlen(kConfig)))
    return 1;
  WNDCLASSW info = {};
  info.lpfnWndProc = Procedure;
  info.hInstance = GetModuleHandleW(nullptr);
  info.lpszClassName = L"WindowBench";
  RegisterClassW(&info);
  // The window is made while current is still null, so its creation messages take the default
  // path.
  HWND window = CreateWindowExW(0, L"WindowBench", L"velmor", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200,
                                nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  // current is set before Attach, so messages caused by Attach already reach the launcher.
  current = &launcher;
  launcher.Attach(GetModuleHandleW(nullptr), window, &host, nullptr);
  AjpgPictureSource source;
  if (!launcher.SetUpSkin(source)) {
    std::printf("skin set-up failed\n");
    return 1;
  }
  launcher.SetLoading(true);
  ShowWindow(window, SW_SHOW);
  launcher.RedrawOnWindow();
  // The time is taken after the first redraw onto the shown window, so it covers the whole path to
  // a visible small skin.
  LARGE_INTEGER firstFrame = Now();
  std::printf("start to first frame of the small skin: %.2f ms\n", Milliseconds(start, firstFrame));

  // The settings are applied before switching skins, so the main skin is built with the page
  // turned off.
  WindowSettings settings;
  settings.pageEnabled = false;
  launcher.SetSettings(settings);
  launcher.SwitchToMainSkin();
  launcher.SetProgress(0.5f);
  launcher.SetSubProgress(0.75f);
  MessageStyle status;
  status.text = L"Updating game resources 50%";
  status.color = RGB(230, 230, 230);
  launcher.SetMessage(status);
  // One window DC serves both loops and is released after the second.
  HDC dc = GetWindowDC(window);
  LARGE_INTEGER from = Now();
  // Only Redraw is inside this loop, so the average is the cost of drawing alone.
  for (int i = 0; i < rounds; ++i) launcher.Redraw(dc);
  double redraw = Milliseconds(from, Now()) / rounds;

  RECT rect;
  GetWindowRect(window, &rect);
  POINT position = {rect.left, rect.top}, origin = {0, 0};
  SIZE size = {rect.right - rect.left, rect.bottom - rect.top};
  // With a constant alpha of 255, the alpha of each source pixel alone decides how it blends.
  BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  from = Now();
  // The same prepared image is presented again each round, so this loop measures presentation
  // without drawing.
  for (int i = 0; i < rounds; ++i)
    UpdateLayeredWindow(window, dc, &position, &size, launcher.CompositionDc(), &origin, 0, &blend,
                        ULW_ALPHA);
  double present = Milliseconds(from, Now()) / rounds;
  ReleaseDC(window, dc);
  // The saved image is the last redraw of the main skin with its progress and message.
  if (argc > 1 && !SaveBitmap(launcher.CompositionBitmap(), argv[1]))
    std::printf("could not save %s\n", argv[1]);
  std::printf("main skin %ldx%ld, %d rounds each\n", size.cx, size.cy, rounds);
  std::printf("one full redraw of the main skin:          %.3f ms\n", redraw);
  std::printf("one UpdateLayeredWindow of a prepared image: %.3f ms\n", present);
  // Loading is ended before the window is destroyed.
  launcher.SetLoading(false);
  DestroyWindow(window);
  return 0;
}
