#include "MessageHook.h"

#include "KeyRouting.h"

namespace {

// A WH_GETMESSAGE hook serves the one thread that installed it, and a
// browser may run plug-in instances on several threads of one process: each
// thread keeps its own hook, reference count and focused instance, so that a
// hook never acts for, or hands a message to, an instance of another thread.
struct ThreadHookState {
  HHOOK hookHandle;
  int hookRefCount;
  IInputTarget* focusedTarget;
};

thread_local ThreadHookState threadState = {nullptr, 0, nullptr};

bool IsDown(int virtualKey) { return (GetKeyState(virtualKey) & 0x8000) != 0; }

bool IsKeyMessage(UINT message) {
  return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN ||
         message == WM_SYSKEYUP;
}

RouteDecision Decide(IInputTarget* target, const MSG* msg) {
  KeyRouting& keys = target->GetKeyRouting();
  if (IsKeyMessage(msg->message)) {
    KeyCombination key = {static_cast<uint32_t>(msg->wParam), IsDown(VK_CONTROL),
                          IsDown(VK_MENU), IsDown(VK_SHIFT)};
    return keys.DecideKey(key);
  }
  if (msg->message >= WM_MOUSEMOVE && msg->message <= WM_MOUSEWHEEL) {
    return keys.DecideMouse(msg->hwnd != nullptr && msg->hwnd == target->GetInputWindow());
  }
  return RouteDecision::Pass;
}

}  // namespace

namespace MessageHook {

bool Acquire(HMODULE module) {
  ThreadHookState& state = threadState;
  if (state.hookHandle != nullptr) {
    ++state.hookRefCount;
    return true;
  }
  state.hookHandle = SetWindowsHookExW(WH_GETMESSAGE, &GetMessageHookProc, module,
                                       GetCurrentThreadId());
  if (state.hookHandle == nullptr) return false;
  state.hookRefCount = 1;
  return true;
}

void Release() {
  ThreadHookState& state = threadState;
  if (state.hookRefCount <= 0) return;
  if (--state.hookRefCount == 0 && state.hookHandle != nullptr) {
    UnhookWindowsHookEx(state.hookHandle);
    state.hookHandle = nullptr;
  }
}

void SetFocused(IInputTarget* target) { threadState.focusedTarget = target; }
IInputTarget* GetFocused() { return threadState.focusedTarget; }

void ForgetTarget(IInputTarget* target) {
  ThreadHookState& state = threadState;
  if (state.focusedTarget == target) state.focusedTarget = nullptr;
}

bool IsFocusedPassKey(uint32_t virtualKey, bool ctrl, bool alt, bool shift) {
  IInputTarget* target = threadState.focusedTarget;
  return target != nullptr &&
         target->GetKeyRouting().IsPassKey(KeyCombination{virtualKey, ctrl, alt, shift});
}

bool IsFocusedInterceptKey(uint32_t virtualKey, bool ctrl, bool alt, bool shift) {
  IInputTarget* target = threadState.focusedTarget;
  return target != nullptr &&
         target->GetKeyRouting().IsInterceptKey(KeyCombination{virtualKey, ctrl, alt, shift});
}

bool IsInstalled() { return threadState.hookHandle != nullptr; }
int ReferenceCount() { return threadState.hookRefCount; }

LRESULT CALLBACK GetMessageHookProc(int code, WPARAM removal, LPARAM message) {
  ThreadHookState& state = threadState;
  MSG* msg = reinterpret_cast<MSG*>(message);
  IInputTarget* target = state.focusedTarget;
  HHOOK hookHandle = state.hookHandle;
  if (target == nullptr || msg == nullptr || code < 0 || removal != PM_REMOVE) {
    return CallNextHookEx(hookHandle, code, removal, message);
  }
  if (Decide(target, msg) == RouteDecision::Intercept) {
    TranslateMessage(msg);
    target->HandleInterceptedMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
    msg->message = 0;
    msg->wParam = 0;
    msg->lParam = 0;
  }
  return CallNextHookEx(hookHandle, code, PM_REMOVE, message);
}

}  // namespace MessageHook
