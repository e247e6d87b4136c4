// The memory of thrown exceptions, allocated without the C++ runtime's
// emergency pool.
//
// The runtime that links statically into each plug-in library allocates the
// pool when the library loads: a block of the heap and a semaphore for its
// lock, neither of which it gives back when the library unloads. A browser
// loads and unloads the plug-ins many times in one process, so each library
// defines the four functions through which the runtime allocates and frees
// exceptions; the runtime's own definitions, and with them its pool, are
// then left out at link time. What the pool was for, an exception thrown
// while the heap is exhausted (std::bad_alloc above all), is served by a
// small reserve inside the library's image, which goes with the image.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace {

// The layouts of the Itanium C++ ABI's exception headers as this toolchain
// lays them out. The runtime places them in front of each thrown object and
// finds them again by their sizes alone, so only the sizes must match, and
// the runtime's fields need not be named as it names them.

// The unwinder's part (_Unwind_Exception): the exception's class, its
// clean-up function and the unwinder's private words, two with the DWARF
// unwinder of i686 and six with the structured exception handling of
// x86_64; aligned to the largest alignment of the target.
struct alignas(16) UnwinderHeader {
  uint64_t exceptionClass;
  void (*cleanup)(int, UnwinderHeader*);
#if defined(__SEH__)
  uintptr_t privateWords[6];
#else
  uintptr_t privateWords[2];
#endif
};

// The C++ runtime's header of a thrown object (__cxa_exception).
struct ExceptionHeader {
  void* exceptionType;
  void (*exceptionDestructor)(void*);
  void (*unexpectedHandler)();
  void (*terminateHandler)();
  ExceptionHeader* nextException;
  int handlerCount;
  int handlerSwitchValue;
  const unsigned char* actionRecord;
  const unsigned char* languageSpecificData;
  uintptr_t catchTemp;
  void* adjustedPointer;
  UnwinderHeader unwindHeader;
};

// What is allocated in front of a thrown object: the reference count that
// exception pointers share, then the header (__cxa_refcounted_exception).
struct RefcountedHeader {
  int referenceCount;
  ExceptionHeader exception;
};

// An exception that throws an existing one again, as std::rethrow_exception
// does (__cxa_dependent_exception): laid out as the header, with the thrown
// object in place of its type and an unused slot in place of its destructor.
struct DependentHeader {
  void* primaryException;
  void (*unused)(void*);
  void (*unexpectedHandler)();
  void (*terminateHandler)();
  ExceptionHeader* nextException;
  int handlerCount;
  int handlerSwitchValue;
  const unsigned char* actionRecord;
  const unsigned char* languageSpecificData;
  uintptr_t catchTemp;
  void* adjustedPointer;
  UnwinderHeader unwindHeader;
};

#if defined(__i386__)
static_assert(sizeof(UnwinderHeader) == 32, "the unwinder's header of i686");
static_assert(sizeof(ExceptionHeader) == 80, "the exception header of i686");
static_assert(sizeof(RefcountedHeader) == 96, "the refcounted header of i686");
static_assert(sizeof(DependentHeader) == 80, "the dependent header of i686");
#elif defined(__x86_64__)
static_assert(sizeof(UnwinderHeader) == 64, "the unwinder's header of x86_64");
static_assert(sizeof(ExceptionHeader) == 144, "the exception header of x86_64");
static_assert(sizeof(RefcountedHeader) == 160, "the refcounted header of x86_64");
static_assert(sizeof(DependentHeader) == 144, "the dependent header of x86_64");
#else
#error "the exception headers' layout is pinned for i686 and x86_64 only"
#endif
static_assert(offsetof(DependentHeader, unwindHeader) == offsetof(ExceptionHeader, unwindHeader),
              "the runtime reads a dependent exception through the common header");

// Blocks for exceptions thrown while the heap has none: a few fixed slots in
// the image, each taken and given back atomically (exceptions are thrown on
// any thread, and a throw must not wait on a lock).
class ExceptionMemory {
 public:
  void* Allocate(size_t size) {
    void* block = std::malloc(size);
    if (block == nullptr) block = TakeSlot(size);
    // What the runtime does when even its pool is spent.
    if (block == nullptr) std::terminate();
    return block;
  }

  void Free(void* block) {
    if (!GiveSlot(block)) std::free(block);
  }

 private:
  static const size_t kSlotSize = 512;
  static const int kSlots = 8;

  void* TakeSlot(size_t size) {
    if (size > kSlotSize) return nullptr;
    for (int slot = 0; slot < kSlots; ++slot) {
      if (InterlockedCompareExchange(&taken_[slot], 1, 0) == 0) return slots_[slot].bytes;
    }
    return nullptr;
  }

  bool GiveSlot(void* block) {
    const auto address = reinterpret_cast<uintptr_t>(block);
    const auto first = reinterpret_cast<uintptr_t>(slots_);
    if (address < first || address >= first + sizeof slots_) return false;
    InterlockedExchange(&taken_[(address - first) / kSlotSize], 0);
    return true;
  }

  struct alignas(16) Slot {
    unsigned char bytes[kSlotSize];
  };
  static_assert(sizeof(Slot) == kSlotSize, "slots lie back to back");

  Slot slots_[kSlots];
  volatile LONG taken_[kSlots];
};

// Constant-initialised (all zero): ready before any static constructor of
// the library may throw, and nothing to undo when the library unloads.
ExceptionMemory memory;

}  // namespace

extern "C" void* __cxa_allocate_exception(size_t thrownSize) noexcept {
  auto* header = static_cast<RefcountedHeader*>(memory.Allocate(sizeof(RefcountedHeader) + thrownSize));
  std::memset(header, 0, sizeof(RefcountedHeader));
  return header + 1;
}

extern "C" void __cxa_free_exception(void* thrownObject) noexcept {
  memory.Free(static_cast<RefcountedHeader*>(thrownObject) - 1);
}

extern "C" void* __cxa_allocate_dependent_exception() noexcept {
  void* header = memory.Allocate(sizeof(DependentHeader));
  std::memset(header, 0, sizeof(DependentHeader));
  return header;
}

extern "C" void __cxa_free_dependent_exception(void* header) noexcept { memory.Free(header); }
