// A library that records the semaphores made through its CreateSemaphoreW
// slot as the plug-ins do, with callers of that slot besides the unwinder:
// the check of the plug-ins (check-semaphore-callers.sh) must fail on it and
// name them. One calls through the slot as any code that includes windows.h
// does; the other through a thunk of its own, as a dependency may carry one
// (an import library's thunk cannot link beside the recording slot, which
// defines the symbol the thunk comes with).
#include <windows.h>

#if defined(__i386__)
__asm__(".text\n.globl _SemaphoreThunk@16\n_SemaphoreThunk@16:\n\tjmp *__imp__CreateSemaphoreW@16\n");
#else
__asm__(".text\n.globl SemaphoreThunk\nSemaphoreThunk:\n\tjmp *__imp_CreateSemaphoreW(%rip)\n");
#endif
extern "C" HANDLE WINAPI SemaphoreThunk(LPSECURITY_ATTRIBUTES, LONG, LONG, LPCWSTR);

extern "C" __declspec(dllexport) HANDLE MakeSemaphore() {
  return CreateSemaphoreW(nullptr, 0, 1, nullptr);
}

extern "C" __declspec(dllexport) HANDLE MakeSemaphoreThroughThunk() {
  return SemaphoreThunk(nullptr, 0, 1, nullptr);
}
