#include "HostRegistry.h"

#include <windows.h>

#include <cstdint>
#include <map>

namespace {

class Registry {
 public:
  Registry() : next_(1), usedUp_(false) { InitializeCriticalSection(&lock_); }
  ~Registry() { DeleteCriticalSection(&lock_); }

  void* Add(HostToken* token) {
    Guard guard(&lock_);
    if (usedUp_) return nullptr;
    const uintptr_t id = next_++;
    // The count does not start again at values handed out before.
    usedUp_ = next_ == 0;
    entries_[id] = Entry{token, GetCurrentThreadId()};
    return reinterpret_cast<void*>(id);
  }

  void Remove(void* value) {
    Guard guard(&lock_);
    entries_.erase(reinterpret_cast<uintptr_t>(value));
  }

  HostToken* Find(void* value) {
    Guard guard(&lock_);
    auto found = entries_.find(reinterpret_cast<uintptr_t>(value));
    if (found == entries_.end() || found->second.thread != GetCurrentThreadId()) return nullptr;
    // Only the host's own thread ends its token, and that is the calling
    // thread: the token stays valid after the lock is left.
    return found->second.token;
  }

 private:
  struct Entry {
    HostToken* token;
    DWORD thread;
  };

  class Guard {
   public:
    explicit Guard(CRITICAL_SECTION* lock) : lock_(lock) { EnterCriticalSection(lock_); }
    ~Guard() { LeaveCriticalSection(lock_); }

   private:
    CRITICAL_SECTION* lock_;
  };

  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  CRITICAL_SECTION lock_;
  uintptr_t next_;
  bool usedUp_;
  std::map<uintptr_t, Entry> entries_;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// Construct the registry before any second browser thread can reach it.
struct EarlyConstruction {
  EarlyConstruction() { TheRegistry(); }
} earlyConstruction;

}  // namespace

namespace HostRegistry {

void* Add(HostToken* token) { return TheRegistry().Add(token); }
void Remove(void* value) { TheRegistry().Remove(value); }
HostToken* Find(void* value) { return TheRegistry().Find(value); }

}  // namespace HostRegistry
