/*
 * Attach only stores the instance, window, browser and relogin flag, so it must come before
 * Prepare. Prepare binds them to window_ with host_, applies settings built from the configuration
 * and relogin_, and sets up the skin from pictures_. The message, progress-text and error calls go
 * to free functions that draw on window_ using the configuration.
 */
#include "SkinnedLoaderView.h"

#include "GameLoader.h"
#include "WindowLayout.h"

void SkinnedLoaderView::Attach(HINSTANCE instance, HWND window, WebBrowser* browser, bool relogin) {
  instance_ = instance;
  hwnd_ = window;
  browser_ = browser;
  relogin_ = relogin;
}

bool SkinnedLoaderView::Prepare() {
  window_.Attach(instance_, hwnd_, &host_, browser_);
  window_.SetSettings(WindowSettingsFrom(*config_, relogin_));
  return window_.SetUpSkin(pictures_);
}

void SkinnedLoaderView::Show() {
  window_.SetLoading(true);
  ShowWindow(hwnd_, SW_SHOW);
  UpdateWindow(hwnd_);
  window_.RedrawOnWindow();
}

bool SkinnedLoaderView::SetMessage(const char* id) { return SetMessageById(*config_, window_, id); }

bool SkinnedLoaderView::ShowUpdateProgressText() {
  return ::ShowUpdateProgressText(*config_, window_);
}

bool SkinnedLoaderView::ShowLoadingError(int code) {
  return ::ShowLoadingError(*config_, window_, code);
}

void SkinnedLoaderView::SetCloseEnabled(bool enabled) {
  window_.GetButton(ButtonId::Close).disabled = !enabled;
  window_.RedrawButton(ButtonId::Close);
}

void SkinnedLoaderView::HideBrowserArea() {
  window_.SetBrowserShown(false);
  InvalidateRect(hwnd_, nullptr, FALSE);
  // A layered window is not painted on its own: the new frame goes out now.
  window_.RedrawOnWindow();
}

void SkinnedLoaderView::EndLayered() {
  window_.SetBrowserShown(false);
  window_.SetLoading(false);
  // An extended style of 0 drops WS_EX_LAYERED along with every other extended style, after the
  // browser area and the loading state are switched off.
  SetWindowLongW(hwnd_, GWL_EXSTYLE, 0);
}

bool SkinnedLoaderView::BrowserArea(int* left, int* top, int* width, int* height) {
  const RECT& page = window_.Rects().webBrowser;
  // An empty or inverted rectangle, such as left 40 with right 40, means there is no browser area,
  // and the outputs are left unset.
  if (page.right <= page.left || page.bottom <= page.top) return false;
  *left = page.left;
  *top = page.top;
  *width = page.right - page.left;
  *height = page.bottom - page.top;
  return true;
}

void SkinnedLoaderView::Host::RestartUpdater() {
  if (loader_ != nullptr) loader_->RestartUpdater();
}
