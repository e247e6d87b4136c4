#include "store/DecodeBuffers.h"

#include <windows.h>

#include <new>

#include "BufferPool.h"
#include "base/CriticalSection.h"

namespace FileSystem {

namespace {

// Below this the heap itself reuses freed blocks; from here on it may hand
// them back to the system.
constexpr size_t kMinPooled = 64 * 1024;
// What the process keeps at most in free buffers.
constexpr size_t kMaxKept = 16 * 1024 * 1024;

struct SharedPool {
  CriticalSection lock;
  BufferPool pool{kMinPooled, kMaxKept};
};

SharedPool* volatile sharedPool = nullptr;

// Made at the first use, without a function-local static, which would make
// the C++ runtime create its guard's semaphore, kept by a plug-in library
// that links this after each unload. Two threads that meet here both make
// one; the one that comes second deletes its own.
SharedPool& Shared() {
  SharedPool* shared = sharedPool;
  if (shared != nullptr) return *shared;
  auto* made = new SharedPool();
  shared = static_cast<SharedPool*>(InterlockedCompareExchangePointer(
      reinterpret_cast<PVOID volatile*>(&sharedPool), made, nullptr));
  if (shared != nullptr) {
    delete made;
    return *shared;
  }
  return *made;
}

// In a program the pool stays to the end: file objects may end during the
// process's own teardown, after any static destructor. In a library that
// its host loads and unloads (a browser plug-in) it goes with the library,
// or every load would keep it and its free buffers: the host has ended the
// file system and its file objects before the library goes, and a worker
// thread of the file system keeps the library loaded until it has left.
class PoolRelease {
 public:
  ~PoolRelease() {
    if (!InLibrary()) return;
    delete static_cast<SharedPool*>(
        InterlockedExchangePointer(reinterpret_cast<PVOID volatile*>(&sharedPool), nullptr));
  }

 private:
  // Whether the module that holds this code is not the process's program.
  static bool InLibrary() {
    const void* code = reinterpret_cast<const void*>(&InLibrary);
    HMODULE self = nullptr;
    GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        static_cast<LPCWSTR>(code), &self);
    return self != nullptr && self != GetModuleHandleW(nullptr);
  }
};

PoolRelease poolRelease;

}  // namespace

char* DecodeBuffers::Take(uint32_t size) {
  // size + 1 must not wrap where size_t has 32 bits.
  if (size == UINT32_MAX) return nullptr;
  SharedPool& shared = Shared();
  ScopedLock guard(shared.lock);
  return reinterpret_cast<char*>(shared.pool.Take(size_t{size} + 1));
}

void DecodeBuffers::Give(char* buffer, uint32_t size) {
  if (buffer == nullptr) return;
  SharedPool& shared = Shared();
  ScopedLock guard(shared.lock);
  shared.pool.Give(reinterpret_cast<uint8_t*>(buffer), size_t{size} + 1);
}

char* DecodeBuffers::Decode(int method, const uint8_t* src, uint32_t srcLen, uint32_t size,
                            EntryDecodeResult* result) {
  *result = CheckEntryContent(method, src, srcLen, size);
  if (*result != EntryDecodeResult::kDecoded) return nullptr;
  char* buffer = Take(size);
  if (buffer == nullptr) return nullptr;
  *result = DecodeEntryContent(method, src, srcLen, size, reinterpret_cast<uint8_t*>(buffer));
  if (*result == EntryDecodeResult::kDecoded) return buffer;
  Give(buffer, size);
  return nullptr;
}

}  // namespace FileSystem
