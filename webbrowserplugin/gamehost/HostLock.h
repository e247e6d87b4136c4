// A lock for the game host's process-wide state, which hosts on several
// browser threads and the file system's threads share, with its scoped
// guard.
#pragma once

#include <windows.h>

class HostLock {
 public:
  HostLock() { InitializeCriticalSection(&section_); }
  ~HostLock() { DeleteCriticalSection(&section_); }

  class Guard {
   public:
    explicit Guard(HostLock& lock) : lock_(lock) { EnterCriticalSection(&lock_.section_); }
    ~Guard() { LeaveCriticalSection(&lock_.section_); }

   private:
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

    HostLock& lock_;
  };

 private:
  HostLock(const HostLock&) = delete;
  HostLock& operator=(const HostLock&) = delete;

  CRITICAL_SECTION section_;
};
