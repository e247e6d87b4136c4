/*
 * Helpers shared by the window tests: they build opaque-or-alpha 32-bit DIB sections, read and
 * write single pixels in them, and split a packed 0xAARRGGBB pixel into its alpha and a COLORREF.
 * SolidPictures stands in for the skin's picture source: it hands out solid bitmaps whose colour
 * and size follow from the resource id. SmallRects and MainRects are fixed layouts sized to those
 * backgrounds, which RecordingHost applies to the window. CreateLauncherWindow stores the
 * LauncherWindow in a file-level pointer that the shared window procedure reads, so messages reach
 * only the launcher passed last. PixelOf and SetPixelOf flush GDI first, so drawing still queued
 * by GDI lands before the bits are touched.
 */
#include "WindowTestSupport.h"

namespace WindowTest {

// A positive biHeight makes the DIB bottom-up, which PixelAddress undoes. Pixels are packed alpha,
// red, green, blue from the top byte down: RGB(255, 0, 0) at alpha 255 gives 0xFFFF0000. At 32
// bits a row has no padding, so width * height covers every pixel. Returns null when
// CreateDIBSection fails.
HBITMAP SolidPicture(int width, int height, COLORREF colour, BYTE alpha) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap) return nullptr;
  DWORD pixel = (DWORD(alpha) << 24) | (DWORD(GetRValue(colour)) << 16) |
                (DWORD(GetGValue(colour)) << 8) | GetBValue(colour);
  DWORD* pixels = static_cast<DWORD*>(bits);
  for (int i = 0; i < width * height; ++i) pixels[i] = pixel;
  return bitmap;
}

namespace {

// Returns null for a null bitmap, for a bitmap that GetObjectW does not describe as a full
// DIBSECTION, or for a point outside it. Rows are flipped for a bottom-up DIB: with height 100, y
// = 0 is stored in row 99. The stride is bmWidthBytes.
DWORD* PixelAddress(HBITMAP bitmap, int x, int y) {
  DIBSECTION section;
  if (!bitmap || GetObjectW(bitmap, sizeof(section), &section) != sizeof(section)) return nullptr;
  int height = section.dsBm.bmHeight;
  if (x < 0 || y < 0 || x >= section.dsBm.bmWidth || y >= height) return nullptr;
  int row = section.dsBmih.biHeight > 0 ? height - 1 - y : y;
  BYTE* base = static_cast<BYTE*>(section.dsBm.bmBits);
  return reinterpret_cast<DWORD*>(base + static_cast<size_t>(row) * section.dsBm.bmWidthBytes) + x;
}

}  // namespace

// Out of range it returns a fixed marker value instead of a pixel, so a comparison with a real
// colour fails rather than reading outside the bits.
DWORD PixelOf(HBITMAP bitmap, int x, int y) {
  GdiFlush();
  DWORD* address = PixelAddress(bitmap, x, y);
  return address ? *address : 0xDEADBEEF;
}

void SetPixelOf(HBITMAP bitmap, int x, int y, DWORD pixel) {
  GdiFlush();
  if (DWORD* address = PixelAddress(bitmap, x, y)) *address = pixel;
}

BYTE AlphaOf(DWORD pixel) { return BYTE(pixel >> 24); }

// Drops the alpha and reorders the 0xRRGGBB bytes into a COLORREF, so the result can be compared
// with RGB() values and with GetPixel.
COLORREF ColourOf(DWORD pixel) {
  return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
}

// The colour depends only on the id, so pictures with different ids are told apart in a
// composition. For example, id 160 gives RGB(160, 95, 96), since 160 * 7 = 1120 and 1120 & 0xFF =
// 96.
COLORREF SolidPictures::ColourFor(int id) { return RGB(id, 255 - id, (id * 7) & 0xFF); }

SIZE SolidPictures::SizeFor(int id) {
  switch (id) {
    case 132: return {640, 200};   // main background
    case 160: return {150, 100};   // small background
    case 161: return {100, 3};     // small progress bar
    case 144: return {200, 9};     // sub-progress bar
    case 135: return {567, 9};     // main progress bar
    case 179: return {50, 20};     // browser placeholder
    case 180: case 181: case 182: case 183: return {10, 10};  // small Close
    case 137: case 138: case 139: case 152: return {12, 12};  // main Close
    case 140: case 141: case 142: return {12, 12};             // Minimize
    default: return {20, 10};                                  // link buttons
  }
}

// Every requested id is logged, even the one that fails. When the id equals failId, the load
// returns null.
HBITMAP SolidPictures::Load(HMODULE, int id, HWND) {
  loaded.push_back(id);
  if (id == failId) return nullptr;
  SIZE size = SizeFor(id);
  HBITMAP bitmap = SolidPicture(size.cx, size.cy, ColourFor(id), 255);
  // Only the two backgrounds get a fully transparent 8 by 8 top-left corner and a half-transparent
  // (alpha 128) bottom row. That bottom row copies row 0's colour, which is already zero for x <
  // 8.
  if (id == 132 || id == 160) {
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) SetPixelOf(bitmap, x, y, 0);
    for (int x = 0; x < size.cx; ++x)
      SetPixelOf(bitmap, x, size.cy - 1, (DWORD(128) << 24) | (PixelOf(bitmap, x, 0) & 0xFFFFFF));
  }
  return bitmap;
}

// Sized to the small background of 150 by 100. The browser area runs past the window on the right,
// out to 250.
WindowRects SmallRects() {
  WindowRects rects;
  rects.window = {0, 0, 150, 100};
  rects.progress = {20, 80, 120, 83};
  rects.subProgress = {20, 90, 220, 99};
  rects.message = {10, 50, 140, 70};
  rects.webBrowser = {100, 30, 250, 130};
  rects.loadingWebBrowser = {150, 60, 200, 80};
  rects.buttons[0] = {130, 5, 140, 15};
  for (int i = 1; i < kButtonCount; ++i) rects.buttons[i] = {10 + 25 * i, 5, 30 + 25 * i, 15};
  return rects;
}

// Sized to the main background of 640 by 200. Buttons 2 and up are placed 30 px apart on row 20.
WindowRects MainRects() {
  WindowRects rects;
  rects.window = {0, 0, 640, 200};
  rects.subProgress = {50, 150, 250, 159};
  rects.progress = {50, 170, 617, 179};
  rects.message = {50, 120, 250, 140};
  rects.webBrowser = {300, 40, 450, 110};
  rects.loadingWebBrowser = {350, 60, 400, 80};
  rects.buttons[0] = {620, 5, 632, 17};
  rects.buttons[1] = {600, 5, 612, 17};
  for (int i = 2; i < kButtonCount; ++i) rects.buttons[i] = {30 * i, 20, 30 * i + 20, 30};
  return rects;
}

// Counts every call. The rectangle set follows the window's current skin. With no window attached,
// it still reports success.
bool RecordingHost::Layout() {
  ++layouts;
  if (window) window->SetRects(window->IsMainSkin() ? MainRects() : SmallRects());
  return true;
}

namespace {

// Set by CreateLauncherWindow. Until then, Procedure falls back to DefWindowProcW.
LauncherWindow* current = nullptr;

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (current) return current->LoaderWindowProc(window, message, wParam, lParam);
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

// The result of RegisterClassW is not checked. A second call with the same class name therefore
// keeps the procedure that was registered first.
HWND CreateTestWindow(const wchar_t* className, WNDPROC procedure) {
  WNDCLASSW info = {};
  info.lpfnWndProc = procedure;
  info.hInstance = GetModuleHandleW(nullptr);
  info.lpszClassName = className;
  info.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  RegisterClassW(&info);
  return CreateWindowExW(0, className, L"velmor", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr,
                         nullptr, GetModuleHandleW(nullptr), nullptr);
}

HWND CreateLauncherWindow(LauncherWindow* window) {
  current = window;
  return CreateTestWindow(L"LauncherWindowTest", Procedure);
}

// Handles at most 1000 messages per call, so a steady stream of posted messages cannot keep it
// looping. It returns as soon as the queue is empty.
void Pump() {
  MSG message;
  for (int i = 0; i < 1000 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE); ++i) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// Packs x into the low word and y into the high word, as mouse messages carry a client point.
LPARAM Point(int x, int y) { return MAKELPARAM(x, y); }

}  // namespace WindowTest
