/*
 * Draws the loader window with plain GDI. It keeps its own copy of the message, both progress
 * fractions, the Close flag and the skin flag. Each setter stores its value and invalidates the
 * window, and Paint draws everything from those fields when WM_PAINT arrives. A message's text
 * comes from the optional text source first and from the built-in table otherwise. The window
 * closes only while Close is enabled, and destroying it posts the quit message.
 */
#include "PlainLoaderView.h"

#include <cstdio>

#include "MessageFormat.h"

namespace {

struct MessageEntry {
  const char* id;
  const wchar_t* text;
};

// These built-in texts are used when no text source is set, or when the source gives nothing for
// an ID.
const MessageEntry kMessages[] = {
    {"update_error", L"Update failed. Click here to try again."},
    {"update_game_info", L"Asking the update servers..."},
    {"update_version_file", L"Updating the version list..."},
    {"update_resource_group_file", L"Updating the resource groups..."},
    {"update_file_list", L"Updating the file list..."},
    {"begin_update_resource", L"Starting the update..."},
    {"update_resource_progress", L"Updating resources: %d%%"},
    {"update_finished", L"Update finished."},
    {"please_login", L"Please log in."},
    {"loading_game", L"Loading the game..."},
    {"loading_game_error", L"The game could not be loaded (error %d)."},
};

// Paints the dark frame over the whole bar, then the filled part from the left edge: a width of
// 200 at a fraction of 0.5 fills 100 pixels.
void FillBar(HDC dc, int left, int top, int width, int height, float fraction, COLORREF color) {
  RECT frame = {left, top, left + width, top + height};
  HBRUSH back = CreateSolidBrush(RGB(40, 40, 40));
  FillRect(dc, &frame, back);
  DeleteObject(back);
  RECT bar = {left, top, left + static_cast<int>(width * fraction), top + height};
  HBRUSH fill = CreateSolidBrush(color);
  FillRect(dc, &bar, fill);
  DeleteObject(fill);
}

}  // namespace

// Looks the ID up in the built-in table and formats its text with value; entries without %d ignore
// value. Returns false for an ID the table lacks. The count leaves room for the terminator, which
// is written explicitly because _snwprintf leaves none when it truncates.
bool PlainLoaderView::MessageText(const std::string& id, int value, std::wstring* text) {
  for (const MessageEntry& entry : kMessages) {
    if (id != entry.id) continue;
    wchar_t buffer[256];
    _snwprintf(buffer, 255, entry.text, value);
    buffer[255] = L'\0';
    *text = buffer;
    return true;
  }
  return false;
}

void PlainLoaderView::Show() {
  if (window_ == nullptr) return;
  ShowWindow(window_, SW_SHOW);
  UpdateWindow(window_);
}

void PlainLoaderView::Repaint() {
  if (window_ != nullptr) InvalidateRect(window_, nullptr, FALSE);
}

bool PlainLoaderView::SetMessage(const char* id) { return ShowText(id, 0); }

bool PlainLoaderView::ShowUpdateProgressText() {
  return ShowText("update_resource_progress", WholePercent(progress_));
}

bool PlainLoaderView::ShowLoadingError(int code) { return ShowText("loading_game_error", code); }

bool PlainLoaderView::ShowText(const char* id, int value) {
  std::wstring format;
  if (textSource_ && textSource_(id, &format) && !format.empty()) {
    // Only one integer conversion is offered to the table's text.
    wchar_t buffer[512];
    // Text from the source is formatted only when it has %d and no %s, since a %s would read the
    // integer as a string; any other text is shown as it stands.
    bool numeric = format.find(L"%d") != std::wstring::npos && format.find(L"%s") == std::wstring::npos;
    if (numeric) {
      _snwprintf(buffer, 511, format.c_str(), value);
      buffer[511] = L'\0';
      message_ = buffer;
    } else {
      message_ = format;
    }
  } else if (!MessageText(id, value, &message_)) {
    return false;
  }
  Repaint();
  return true;
}

void PlainLoaderView::SetProgress(float progress) {
  progress_ = progress;
  Repaint();
}

void PlainLoaderView::SetSubProgress(float progress) {
  subProgress_ = progress;
  Repaint();
}

void PlainLoaderView::SetCloseEnabled(bool enabled) {
  closeEnabled_ = enabled;
  Repaint();
}

void PlainLoaderView::SwitchToMainSkin() {
  mainSkin_ = true;
  Repaint();
}

void PlainLoaderView::HideBrowserArea() { Repaint(); }

void PlainLoaderView::EndLayered() {
  // Setting the extended style to zero drops the layered flag together with every other extended
  // flag.
  if (window_ != nullptr) SetWindowLongW(window_, GWL_EXSTYLE, 0);
}

void PlainLoaderView::Paint(HDC dc) {
  RECT client;
  GetClientRect(window_, &client);
  HBRUSH background = CreateSolidBrush(mainSkin_ ? RGB(20, 60, 110) : RGB(70, 30, 90));
  FillRect(dc, &client, background);
  DeleteObject(background);
  int width = client.right - client.left;
  // Both bars keep a 40-pixel margin on each side and sit in a band above the bottom edge, with
  // the message line just above them.
  int barWidth = width - 80;
  FillBar(dc, 40, client.bottom - 70, barWidth, 14, subProgress_, RGB(80, 200, 255));
  FillBar(dc, 40, client.bottom - 46, barWidth, 18, progress_, RGB(90, 230, 90));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(255, 255, 255));
  RECT text = {40, client.bottom - 110, client.right - 40, client.bottom - 80};
  DrawTextW(dc, message_.c_str(), -1, &text, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
  RECT title = {40, 30, client.right - 40, 70};
  DrawTextW(dc, mainSkin_ ? L"velmor" : L"velmor updater", -1, &title, DT_LEFT | DT_SINGLELINE);
}

LRESULT PlainLoaderView::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      if (dc != nullptr) Paint(dc);
      EndPaint(window, &paint);
      return 0;
    }
    // Paint fills the whole client area itself, so the separate background erase is skipped.
    case WM_ERASEBKGND:
      return 1;
    case WM_CLOSE:
      // While Close is disabled, the request is ignored and the window stays open.
      if (closeEnabled_) DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      // Destroying the window ends the message loop.
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}
