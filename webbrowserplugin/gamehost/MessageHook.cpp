#include "MessageHook.h"

#include <map>

#include "HostLock.h"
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

  bool IsEmpty() const {
    return hookHandle == nullptr && hookRefCount == 0 && focusedTarget == nullptr;
  }
};

// The states are kept by thread id, not in thread-local storage: this
// toolchain emulates that with a TLS index that each loaded copy of the
// library takes and never gives back, and a browser loads and unloads the
// library many times in one process. Only a thread itself changes its own
// state, so the lock guards the table alone.
class ThreadHookStates {
 public:
  ThreadHookState Load() {
    HostLock::Guard guard(lock_);
    auto found = states_.find(GetCurrentThreadId());
    return found != states_.end() ? found->second : ThreadHookState{nullptr, 0, nullptr};
  }

  void Forget() {
    HostLock::Guard guard(lock_);
    states_.erase(GetCurrentThreadId());
  }

  int Count() {
    HostLock::Guard guard(lock_);
    return static_cast<int>(states_.size());
  }

  void Store(const ThreadHookState& state) {
    HostLock::Guard guard(lock_);
    if (state.IsEmpty()) {
      states_.erase(GetCurrentThreadId());
    } else {
      states_[GetCurrentThreadId()] = state;
    }
  }

 private:
  HostLock lock_;
  std::map<DWORD, ThreadHookState> states_;
};

ThreadHookStates threadStates;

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
  ThreadHookState state = threadStates.Load();
  if (state.hookHandle != nullptr) {
    ++state.hookRefCount;
    threadStates.Store(state);
    return true;
  }
  state.hookHandle = SetWindowsHookExW(WH_GETMESSAGE, &GetMessageHookProc, module,
                                       GetCurrentThreadId());
  if (state.hookHandle == nullptr) return false;
  state.hookRefCount = 1;
  threadStates.Store(state);
  return true;
}

void Release() {
  ThreadHookState state = threadStates.Load();
  if (state.hookRefCount <= 0) return;
  if (--state.hookRefCount == 0 && state.hookHandle != nullptr) {
    UnhookWindowsHookEx(state.hookHandle);
    state.hookHandle = nullptr;
  }
  threadStates.Store(state);
}

void SetFocused(IInputTarget* target) {
  ThreadHookState state = threadStates.Load();
  state.focusedTarget = target;
  threadStates.Store(state);
}

IInputTarget* GetFocused() { return threadStates.Load().focusedTarget; }

void ForgetTarget(IInputTarget* target) {
  ThreadHookState state = threadStates.Load();
  if (state.focusedTarget != target) return;
  state.focusedTarget = nullptr;
  threadStates.Store(state);
}

bool IsFocusedPassKey(uint32_t virtualKey, bool ctrl, bool alt, bool shift) {
  IInputTarget* target = GetFocused();
  return target != nullptr &&
         target->GetKeyRouting().IsPassKey(KeyCombination{virtualKey, ctrl, alt, shift});
}

bool IsFocusedInterceptKey(uint32_t virtualKey, bool ctrl, bool alt, bool shift) {
  IInputTarget* target = GetFocused();
  return target != nullptr &&
         target->GetKeyRouting().IsInterceptKey(KeyCombination{virtualKey, ctrl, alt, shift});
}

bool IsInstalled() { return threadStates.Load().hookHandle != nullptr; }
int ReferenceCount() { return threadStates.Load().hookRefCount; }

void ForgetThisThread() { threadStates.Forget(); }
int ThreadCount() { return threadStates.Count(); }

LRESULT CALLBACK GetMessageHookProc(int code, WPARAM removal, LPARAM message) {
  const ThreadHookState state = threadStates.Load();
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
