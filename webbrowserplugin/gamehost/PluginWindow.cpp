/*
 * Routes the plug-in window's messages to the game loader by subclassing the window. AttachWindow
 * installs PluginWindowProc and stores this object in the window's user data. PluginWindowProc
 * reads that pointer back and passes each message to HandleWindowMessage, which tracks focus for
 * the message hook and forwards chosen messages to the loader. Messages the hook intercepts come
 * back through HandleInterceptedMessage on the same path. DetachWindow undoes the subclassing, and
 * every window call uses the A or W entry point that matches the window's character set.
 */
#include "PluginWindow.h"

#include "GameLoader.h"
#include "KeyRouting.h"
#include "WindowMessages.h"

namespace {

// PluginWindowProc finds its object through this value; 0 means no object is attached.
LONG_PTR GetUserData(HWND window) {
  return IsWindowUnicode(window) ? GetWindowLongPtrW(window, GWLP_USERDATA)
                                 : GetWindowLongPtrA(window, GWLP_USERDATA);
}

void SetUserData(HWND window, LONG_PTR value) {
  if (IsWindowUnicode(window)) {
    SetWindowLongPtrW(window, GWLP_USERDATA, value);
  } else {
    SetWindowLongPtrA(window, GWLP_USERDATA, value);
  }
}

// Used whenever no object is attached and after each forwarded message that still needs default
// handling, so it must only touch its arguments.
LRESULT DefaultProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return IsWindowUnicode(window) ? DefWindowProcW(window, message, wParam, lParam)
                                 : DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

PluginWindow::PluginWindow(GameLoader& loader, KeyRouting& keys)
    : loader_(loader),
      keys_(keys),
      window_(nullptr),
      previousWndProc_(nullptr),
      subclassed_(false),
      subclassedUnicode_(false) {}

// The hook forgets this target first, so it cannot hand a later message to a destroyed object;
// DetachWindow then gives the window back its earlier procedure.
PluginWindow::~PluginWindow() {
  MessageHook::ForgetTarget(this);
  DetachWindow();
}

// A different window is detached first, so previousWndProc_ always belongs to the window now
// attached. Attaching the same window again keeps the procedure saved at the first subclassing
// rather than saving this object's own procedure.
bool PluginWindow::AttachWindow(HWND window) {
  if (window == nullptr) return false;
  if (window != window_) {
    DetachWindow();
    window_ = window;
  }
  bool unicode = IsWindowUnicode(window) != FALSE;
  LONG_PTR procedure = reinterpret_cast<LONG_PTR>(&PluginWindow::PluginWindowProc);
  if (!subclassed_) {
    LONG_PTR previous = unicode ? SetWindowLongPtrW(window, GWLP_WNDPROC, procedure)
                                : SetWindowLongPtrA(window, GWLP_WNDPROC, procedure);
    previousWndProc_ = reinterpret_cast<WNDPROC>(previous);
    subclassedUnicode_ = unicode;
    subclassed_ = true;
  } else if (unicode != subclassedUnicode_) {
    if (unicode) {
      SetWindowLongPtrW(window, GWLP_WNDPROC, procedure);
    } else {
      SetWindowLongPtrA(window, GWLP_WNDPROC, procedure);
    }
    subclassedUnicode_ = unicode;
  }
  // Set on every call, after the procedure. A message that arrives before this sees no object and
  // gets default handling.
  SetUserData(window, reinterpret_cast<LONG_PTR>(this));
  return true;
}

void PluginWindow::DetachWindow() {
  if (window_ != nullptr) {
    // User data is cleared before the procedure is restored, so a message arriving in between gets
    // default handling and never reaches this object.
    SetUserData(window_, 0);
    if (subclassed_) {
      LONG_PTR previous = reinterpret_cast<LONG_PTR>(previousWndProc_);
      if (IsWindowUnicode(window_)) {
        SetWindowLongPtrW(window_, GWLP_WNDPROC, previous);
      } else {
        SetWindowLongPtrA(window_, GWLP_WNDPROC, previous);
      }
    }
    subclassed_ = false;
    subclassedUnicode_ = false;
  }
  window_ = nullptr;
  previousWndProc_ = nullptr;
}

LRESULT CALLBACK PluginWindow::PluginWindowProc(HWND window, UINT message, WPARAM wParam,
                                                LPARAM lParam) {
  PluginWindow* self = reinterpret_cast<PluginWindow*>(GetUserData(window));
  // A detached window gets default handling, not the procedure that was saved before subclassing.
  if (self == nullptr) return DefaultProc(window, message, wParam, lParam);
  return self->HandleWindowMessage(message, window, wParam, lParam);
}

LRESULT PluginWindow::HandleWindowMessage(UINT message, HWND window, WPARAM wParam,
                                          LPARAM lParam) {
  // The tick and the game may fire page events whose listeners destroy the
  // instance, and this object with it: after each such call nothing but the
  // arguments is touched unless the hold is still alive.
  HostToken::Hold hold(loader_.Token());
  // Only the attached window is checked; a hook message can carry another window.
  if (window == window_ && window_ != nullptr &&
      (IsWindowUnicode(window) != FALSE) != subclassedUnicode_) {
    AttachWindow(window);
  }
  if (message == WM_SETFOCUS) {
    MessageHook::SetFocused(this);
  } else if (message == WM_KILLFOCUS) {
    MessageHook::SetFocused(nullptr);
  } else if (IsButtonPress(message)) {
    // The focus change runs the window procedures of both windows first.
    SetFocus(window);
    if (!hold.Alive()) return DefaultProc(window, message, wParam, lParam);
  }
  // The first group lets the loader see the message and still returns the default result. The
  // second group returns the loader's own result, so default processing is skipped for keys,
  // characters, erasing and system commands.
  switch (message) {
    case WM_SIZE:
    case WM_ACTIVATE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
    case WM_PAINT:
    case WM_CAPTURECHANGED:
    case WM_MOUSEHOVER:
      loader_.WindowProc(window, message, wParam, lParam);
      return DefaultProc(window, message, wParam, lParam);
    case WM_ERASEBKGND:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
    case WM_SYSCOMMAND:
      return loader_.WindowProc(window, message, wParam, lParam);
    case WM_SETCURSOR:
      // HIWORD(lParam) is the mouse message that caused the cursor request. It is zero in menu
      // mode, and then default handling chooses the cursor.
      if (HIWORD(lParam) != 0) return loader_.WindowProc(window, message, wParam, lParam);
      return DefaultProc(window, message, wParam, lParam);
    case WM_TIMER:
      // The tick may destroy this object, so the loader gets the timer message only while the hold
      // is alive.
      loader_.OnTimer(false);
      if (hold.Alive()) loader_.WindowProc(window, message, wParam, lParam);
      return DefaultProc(window, message, wParam, lParam);
    default:
      break;
  }
  // Mouse messages not handled above, such as moves, buttons and the wheel, are shown to the
  // loader and then given default handling.
  if (message >= WM_MOUSEMOVE && message <= WM_XBUTTONDBLCLK) {
    loader_.WindowProc(window, message, wParam, lParam);
  }
  return DefaultProc(window, message, wParam, lParam);
}

KeyRouting& PluginWindow::GetKeyRouting() { return keys_; }
HWND PluginWindow::GetInputWindow() { return window_; }

LRESULT PluginWindow::HandleInterceptedMessage(HWND window, UINT message, WPARAM wParam,
                                               LPARAM lParam) {
  return HandleWindowMessage(message, window, wParam, lParam);
}
