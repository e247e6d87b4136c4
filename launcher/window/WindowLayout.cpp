/*
 * Feeds the launcher window's layout records and picture sizes into a ControlLayout, runs one
 * layout pass, and copies the resulting rectangles back into the window. It also turns
 * string-table entries into status-line messages. Every Place call sets both a control's record
 * and its size before Layout runs. The main or small skin decides which records the message,
 * progress bar and close button use. The message helpers all go through LookUpMessageStyle, so an
 * unknown ID stops them before the window is touched.
 */
#include "WindowLayout.h"

#include "ConfigMgr.h"
#include "ControlLayout.h"
#include "MessageFormat.h"

namespace {

RECT ToRect(const LayoutRect& rect) { return {rect.left, rect.top, rect.right, rect.bottom}; }

ControlLayout::Record ToRecord(const LayoutRecord& record) {
  ControlLayout::Record out;
  out.point = record.point;
  out.relateTo = record.relateTo;
  out.relatePoint = record.relatePoint;
  out.x = record.x;
  out.y = record.y;
  return out;
}

// Record first, then size. Both must be set for each control before ControlLayout::Layout reads
// them.
void Place(ControlLayout& layout, LayoutControl control, const LayoutRecord& record, SIZE size) {
  layout.SetRecord(control, ToRecord(record));
  layout.SetSize(control, size.cx, size.cy);
}

SIZE Size(int32_t width, int32_t height) { return {width, height}; }

}  // namespace

bool ComputeWindowRects(const ConfigMgr& config, const LauncherWindow& window,
                        ControlLayout& layout, WindowRects* out) {
  if (!out) return false;
  bool main = window.IsMainSkin();
  // The window's own size is the current background bitmap's, so the window rectangle follows the
  // skin shown.
  SIZE background = BitmapSize(window.CurrentBackground());
  layout.SetSize(LayoutControl::kWindow, background.cx, background.cy);
  Place(layout, LayoutControl::kWebBrowser, config.webBrowser,
        Size(config.webBrowserWidth, config.webBrowserHeight));
  // The message box size comes from configuration, not from a picture: the main skin's values or
  // the self-update values.
  if (main)
    Place(layout, LayoutControl::kMessage, config.messages,
          Size(config.messagesWidth, config.messagesHeight));
  else
    Place(layout, LayoutControl::kMessage, config.selfUpdateMessage,
          Size(config.selfUpdateMessageWidth, config.selfUpdateMessageHeight));
  Place(layout, LayoutControl::kSubProgress, config.subProgress,
        window.PictureSize(SkinPicture::SubProgressBar));
  Place(layout, LayoutControl::kProgress, main ? config.progress : config.selfUpdateProgress,
        BitmapSize(window.CurrentProgressBar()));
  Place(layout, LayoutControl::kCloseButton,
        main ? config.closeButton : config.selfUpdateCloseButton,
        window.ButtonSize(ButtonId::Close));
  Place(layout, LayoutControl::kMinimizeButton, config.minimizeButton,
        window.ButtonSize(ButtonId::Minimize));
  Place(layout, LayoutControl::kGovernmentButton, config.governmentButton,
        window.ButtonSize(ButtonId::Government));
  Place(layout, LayoutControl::kBbsButton, config.bbsButton, window.ButtonSize(ButtonId::Bbs));
  Place(layout, LayoutControl::kChargeButton, config.chargeButton,
        window.ButtonSize(ButtonId::Charge));
  Place(layout, LayoutControl::kCustomServiceButton, config.customServiceButton,
        window.ButtonSize(ButtonId::CustomService));
  Place(layout, LayoutControl::kLoadingWebBrowser, config.loadingWebBrowser,
        window.PictureSize(SkinPicture::BrowserPlaceholder));
  // Nothing is written to *out before this point, so a failed pass leaves it as it was and
  // LayoutWindow skips SetRects.
  if (!layout.Layout()) return false;
  out->window = ToRect(layout.Rect(LayoutControl::kWindow));
  out->webBrowser = ToRect(layout.Rect(LayoutControl::kWebBrowser));
  out->message = ToRect(layout.Rect(LayoutControl::kMessage));
  out->subProgress = ToRect(layout.Rect(LayoutControl::kSubProgress));
  out->progress = ToRect(layout.Rect(LayoutControl::kProgress));
  out->loadingWebBrowser = ToRect(layout.Rect(LayoutControl::kLoadingWebBrowser));
  // This order fixes the index each button's rectangle gets in out->buttons, one entry per
  // ButtonId placed above.
  const LayoutControl buttonControls[kButtonCount] = {
      LayoutControl::kCloseButton,     LayoutControl::kMinimizeButton,
      LayoutControl::kGovernmentButton, LayoutControl::kBbsButton,
      LayoutControl::kChargeButton,    LayoutControl::kCustomServiceButton};
  for (int i = 0; i < kButtonCount; ++i) out->buttons[i] = ToRect(layout.Rect(buttonControls[i]));
  return true;
}

bool LayoutWindow(const ConfigMgr& config, LauncherWindow& window, ControlLayout& layout) {
  WindowRects rects;
  if (!ComputeWindowRects(config, window, layout, &rects)) return false;
  window.SetRects(rects);
  return true;
}

WindowSettings WindowSettingsFrom(const ConfigMgr& config, bool relogin) {
  WindowSettings settings;
  settings.subProgressVisible = config.subProgressVisible;
  // A relogin reads reloginEnable and a first login reads loginEnable; the other two settings do
  // not depend on it.
  settings.pageEnabled = relogin ? config.reloginEnable : config.loginEnable;
  settings.browserVisibleWhenReady = config.webBrowserVisibleWhenReady;
  return settings;
}

bool LookUpMessageStyle(const ConfigMgr& config, const char* id, MessageStyle* out) {
  if (!out) return false;
  MessageStyle entry;
  // The three colours are read into zero-initialised locals and then assigned to the entry's
  // fields.
  uint32_t color = 0, overColor = 0, downColor = 0;
  if (!config.GetMessageEntry(id, &entry.text, &color, &overColor, &downColor,
                              &entry.clickToReboot, &entry.clickToOpenUrl, &entry.url))
    return false;
  entry.color = color;
  entry.overColor = overColor;
  entry.downColor = downColor;
  *out = entry;
  return true;
}

bool SetMessageById(const ConfigMgr& config, LauncherWindow& window, const char* id) {
  MessageStyle entry;
  if (!LookUpMessageStyle(config, id, &entry)) return false;
  return window.SetMessage(entry);
}

bool ShowUpdateProgressText(const ConfigMgr& config, LauncherWindow& window) {
  MessageStyle entry;
  if (!LookUpMessageStyle(config, "update_resource_progress", &entry)) return false;
  // The bar's fraction becomes a whole percentage, so a progress of 0.5 shows 50 in place of the
  // text's %d.
  return window.ShowFormattedMessage(entry, WholePercent(window.Progress()));
}

bool ShowLoadingError(const ConfigMgr& config, LauncherWindow& window, int code) {
  MessageStyle entry;
  if (!LookUpMessageStyle(config, "loading_game_error", &entry)) return false;
  // The error code reaches the text unchanged through the same integer-only formatting.
  return window.ShowFormattedMessage(entry, code);
}
