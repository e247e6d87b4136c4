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
  // Buffers handed out and not yet given back.
  long out = 0;
};

// Made on first use without a function-local static, whose guard would make
// the C++ runtime create a mutex at every load of a library that no unload
// frees: two threads that race make one each, and the loser's goes again.
SharedPool* volatile sharedPool = nullptr;

// A library that a browser loads and unloads would otherwise keep the pool,
// with up to kMaxKept bytes of free buffers, after every unload. The pool
// goes with the module only when no buffer is out: file objects may still
// end during the process's own teardown, after this runs, and then find the
// pool where they left it.
struct SharedPoolRelease {
  ~SharedPoolRelease() {
    SharedPool* pool = sharedPool;
    if (pool == nullptr || pool->out != 0) return;
    sharedPool = nullptr;
    delete pool;
  }
} sharedPoolRelease;

SharedPool& Shared() {
  SharedPool* pool = sharedPool;
  if (pool != nullptr) return *pool;
  SharedPool* made = new SharedPool();
  PVOID earlier = InterlockedCompareExchangePointer(
      reinterpret_cast<PVOID volatile*>(&sharedPool), made, nullptr);
  if (earlier == nullptr) return *made;
  delete made;
  return *static_cast<SharedPool*>(earlier);
}

}  // namespace

char* DecodeBuffers::Take(uint32_t size) {
  // size + 1 must not wrap where size_t has 32 bits.
  if (size == UINT32_MAX) return nullptr;
  SharedPool& shared = Shared();
  ScopedLock guard(shared.lock);
  uint8_t* buffer = shared.pool.Take(size_t{size} + 1);
  if (buffer != nullptr) ++shared.out;
  return reinterpret_cast<char*>(buffer);
}

void DecodeBuffers::Give(char* buffer, uint32_t size) {
  if (buffer == nullptr) return;
  SharedPool& shared = Shared();
  ScopedLock guard(shared.lock);
  --shared.out;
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
