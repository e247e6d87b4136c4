#include "base/Thread.h"

#include <process.h>

namespace FileSystem {

namespace {

volatile LONG runningThreads = 0;

// A new reference on the module that holds this code (a host library, or
// the program itself); null when it cannot be taken.
HMODULE ReferenceOwnModule() {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                          reinterpret_cast<LPCWSTR>(&ReferenceOwnModule), &module)) {
    return nullptr;
  }
  return module;
}

}  // namespace

Thread::~Thread() { Join(); }

bool Thread::Start(Callback callback, void* argument) {
  if (handle_ != nullptr) return false;
  callback_ = callback;
  argument_ = argument;
  // Counted and referenced before the thread exists, so that no moment of its
  // life finds the module free to go.
  module_ = ReferenceOwnModule();
  InterlockedIncrement(&runningThreads);
  const uintptr_t handle = _beginthreadex(nullptr, 0, &Thread::Entry, this, 0, nullptr);
  handle_ = reinterpret_cast<HANDLE>(handle);
  if (handle_ == nullptr) {
    InterlockedDecrement(&runningThreads);
    if (module_ != nullptr) FreeLibrary(module_);
    module_ = nullptr;
  }
  return handle_ != nullptr;
}

int Thread::RunningCount() { return static_cast<int>(runningThreads); }

void Thread::Join() {
  if (handle_ == nullptr) return;
  WaitForSingleObject(handle_, INFINITE);
  CloseHandle(handle_);
  handle_ = nullptr;
}

unsigned __stdcall Thread::Entry(void* self) {
  Thread* thread = static_cast<Thread*>(self);
  if (thread->callback_ != nullptr) thread->callback_(thread->argument_);
  // The owner joins before it lets the object go, so it is still there.
  HMODULE module = thread->module_;
  InterlockedDecrement(&runningThreads);
  // The thread leaves the module's code and drops its reference in one call:
  // the module may be unloaded the moment the reference is gone.
  if (module != nullptr) FreeLibraryAndExitThread(module, 0);
  return 0;
}

}  // namespace FileSystem

