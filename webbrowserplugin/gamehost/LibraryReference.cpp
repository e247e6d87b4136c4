#include "LibraryReference.h"

struct LibraryReference::Drop {
  // A window of the handing thread, of a system class: it goes once that
  // thread's message loop has handled the close message the dropping thread
  // sends it. Null when there is none to wait for.
  HWND window;
  // The thread to wait for, null when there is none.
  HANDLE thread;
  int count;
  Work work;
  void* argument;
};

namespace {

HMODULE ThisLibrary() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                         GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ThisLibrary), &module);
  return module;
}

}  // namespace

bool LibraryReference::Take() {
  HMODULE module = nullptr;
  return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                            reinterpret_cast<LPCWSTR>(&LibraryReference::Take), &module) != 0;
}

void LibraryReference::DropOnReturn(int count) {
  if (count <= 0) return;
  // A message-only window of a system class: its procedure is not the
  // library's, and no code of the library handles its close.
  HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                                nullptr);
  if (window == nullptr) return;
  Drop* drop = new Drop{window, nullptr, count, nullptr, nullptr};
  if (!Start(drop)) {
    DestroyWindow(window);
    delete drop;
  }
}

bool LibraryReference::DropAfterThread(DWORD threadId, int count, Work work, void* argument) {
  HANDLE thread = OpenThread(SYNCHRONIZE, FALSE, threadId);
  if (thread == nullptr) return false;
  Drop* drop = new Drop{nullptr, thread, count, work, argument};
  if (!Start(drop)) {
    CloseHandle(thread);
    delete drop;
    return false;
  }
  return true;
}

bool LibraryReference::Start(Drop* drop) {
  // The thread runs the library's code until its last call: it holds a
  // reference of its own until then.
  if (!Take()) return false;
  HANDLE thread = CreateThread(nullptr, 0, &LibraryReference::DropThread, drop, 0, nullptr);
  if (thread == nullptr) {
    FreeLibrary(ThisLibrary());
    return false;
  }
  CloseHandle(thread);
  return true;
}

DWORD WINAPI LibraryReference::DropThread(void* parameter) {
  Drop* drop = static_cast<Drop*>(parameter);
  if (drop->thread != nullptr) {
    WaitForSingleObject(drop->thread, INFINITE);
    CloseHandle(drop->thread);
  }
  if (drop->window != nullptr) {
    // Handled only by a message loop of the window's thread, which the
    // library's code never runs once it handed the references over; fails
    // at once when the window or its thread is gone.
    DWORD_PTR result = 0;
    while (!SendMessageTimeoutW(drop->window, WM_CLOSE, 0, 0, SMTO_BLOCK, 1000, &result) &&
           IsWindow(drop->window)) {
    }
  }
  if (drop->work != nullptr) drop->work(drop->argument);
  const int count = drop->count;
  delete drop;
  HMODULE module = ThisLibrary();
  for (int i = 0; i < count; ++i) FreeLibrary(module);
  // The thread's own reference last, in the call that ends the thread.
  FreeLibraryAndExitThread(module, 0);
  return 0;
}
