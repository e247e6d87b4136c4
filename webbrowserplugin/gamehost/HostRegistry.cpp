#include "HostRegistry.h"

#include <windows.h>

#include <cstdint>
#include <map>

#include "HostLock.h"

namespace {

class Registry {
 public:
  Registry() : next_(1), usedUp_(false) {}

  void* Add(HostToken* token) {
    HostLock::Guard guard(lock_);
    if (usedUp_) return nullptr;
    const uintptr_t id = next_++;
    // The count does not start again at values handed out before.
    usedUp_ = next_ == 0;
    entries_[id] = Entry{token, GetCurrentThreadId()};
    return reinterpret_cast<void*>(id);
  }

  void Remove(void* value) {
    HostLock::Guard guard(lock_);
    entries_.erase(reinterpret_cast<uintptr_t>(value));
  }

  HostToken* Find(void* value) {
    HostLock::Guard guard(lock_);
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

  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  HostLock lock_;
  uintptr_t next_;
  bool usedUp_;
  std::map<uintptr_t, Entry> entries_;
};

// Made as the library loads, before any browser thread can reach it; hosts
// exist only between the library's load and its unload.
Registry registry;

}  // namespace

namespace HostRegistry {

void* Add(HostToken* token) { return registry.Add(token); }
void Remove(void* value) { registry.Remove(value); }
HostToken* Find(void* value) { return registry.Find(value); }

}  // namespace HostRegistry
