// The semaphores that the static runtime makes in a plug-in library, closed
// as the library unloads.
//
// On i686 the unwinder that links statically into each library registers
// the library's unwind tables as it loads, under a lock of its own whose
// semaphore it makes then and never closes: without this, every load of a
// library would cost the process one handle for good. (The unwinder of
// x86_64 registers nothing; there this closes what any other part of the
// runtime may make and never close, such as the guard of function-local
// statics, which the libraries do without.) The runtime reaches
// CreateSemaphoreW through its import slot, and a slot defined here is taken
// at link time in place of the system's: each semaphore made through it is
// recorded, and the library's unload closes those recorded. The plug-ins'
// own code makes no semaphore through that slot (the runtime's exception
// pool and the guard of function-local statics, which made others, are no
// part of the libraries), so nothing else closes these.
//
// Closing before the unwinder's own clean-up (which runs after every static
// destructor) is sound: the lock touches its semaphore only when a second
// thread waits for it, and while the library unloads no other thread runs
// its code.
#include <windows.h>

namespace {

class RuntimeSemaphores {
 public:
  ~RuntimeSemaphores() {
    for (int slot = 0; slot < kSlots; ++slot) {
      HANDLE made = InterlockedExchangePointer(&made_[slot], nullptr);
      if (made != nullptr) CloseHandle(made);
    }
  }

  HANDLE Create(LPSECURITY_ATTRIBUTES attributes, LONG initial, LONG maximum, LPCWSTR name) {
    // Through the ANSI entry point, whose slot is the system's: the one
    // below is this very function. The runtime's semaphores have no name.
    HANDLE made = name == nullptr ? CreateSemaphoreA(attributes, initial, maximum, nullptr)
                                  : nullptr;
    if (made == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    Record(made);
    return made;
  }

 private:
  static const int kSlots = 8;

  // Without a lock: the runtime makes these while the library loads, and
  // its lock may be made lazily on any thread later.
  void Record(HANDLE made) {
    for (int slot = 0; slot < kSlots; ++slot) {
      if (InterlockedCompareExchangePointer(&made_[slot], made, nullptr) == nullptr) return;
    }
  }

  void* volatile made_[kSlots];
};

// Constant-initialised: the unwinder makes its semaphore before any static
// constructor of the library runs.
RuntimeSemaphores runtimeSemaphores;

HANDLE WINAPI CreateRecordedSemaphore(LPSECURITY_ATTRIBUTES attributes, LONG initial,
                                      LONG maximum, LPCWSTR name) {
  return runtimeSemaphores.Create(attributes, initial, maximum, name);
}

}  // namespace

// The import slot through which the runtime calls CreateSemaphoreW.
#if defined(__i386__)
#define CREATE_SEMAPHORE_SLOT "__imp__CreateSemaphoreW@16"
#else
#define CREATE_SEMAPHORE_SLOT "__imp_CreateSemaphoreW"
#endif
extern "C" __attribute__((used)) HANDLE(WINAPI* const createSemaphoreSlot)(
    LPSECURITY_ATTRIBUTES, LONG, LONG, LPCWSTR) __asm__(CREATE_SEMAPHORE_SLOT) =
    &CreateRecordedSemaphore;
