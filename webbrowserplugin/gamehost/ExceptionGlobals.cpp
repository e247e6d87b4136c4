// The C++ runtime's per-thread record of the exceptions in flight and
// caught, kept without emulated thread-local storage.
//
// The runtime that links statically into each plug-in library keeps this
// record in emulated thread-local storage: the first exception a loaded copy
// of the library sees takes a TLS index that is never given back, and a
// process that runs out of indexes is aborted. A browser loads and unloads
// the plug-ins many times in one process, so each library defines the two
// functions through which the runtime reaches the record (the runtime's own
// definitions are then left out at link time). The record lives behind one
// TLS index that the library takes as it loads and gives back as it unloads.
// A thread's record goes as the thread ends (ThreadEnd), or with the library.
#include "ExceptionGlobals.h"

#include <windows.h>

#include "HostLock.h"

namespace {

// The runtime's layout of the record on every target we build for.
struct EhGlobals {
  void* caughtExceptions;
  unsigned int uncaughtExceptions;
};

// A thread's record, also linked into the list of every record handed out,
// so that the unload frees those of threads that are still running.
struct ThreadRecord {
  EhGlobals globals;
  ThreadRecord* previous;
  ThreadRecord* next;
};

class ExceptionGlobals {
 public:
  ExceptionGlobals() : index_(TlsAlloc()), records_(nullptr), shared_() {
    ready_ = index_ != TLS_OUT_OF_INDEXES;
  }

  ~ExceptionGlobals() {
    HostLock::Guard guard(lock_);
    while (records_ != nullptr) {
      ThreadRecord* next = records_->next;
      HeapFree(GetProcessHeap(), 0, records_);
      records_ = next;
    }
    // Code that still runs during the unload after this falls back to the
    // shared record below.
    if (ready_) TlsFree(index_);
    ready_ = false;
  }

  void ForgetThisThread() {
    if (!ready_) return;
    auto* record = static_cast<ThreadRecord*>(TlsGetValue(index_));
    if (record == nullptr) return;
    TlsSetValue(index_, nullptr);
    {
      HostLock::Guard guard(lock_);
      if (record->previous != nullptr) {
        record->previous->next = record->next;
      } else {
        records_ = record->next;
      }
      if (record->next != nullptr) record->next->previous = record->previous;
    }
    HeapFree(GetProcessHeap(), 0, record);
  }

  EhGlobals* ForThisThread() {
    if (!ready_) return &shared_;
    // TlsGetValue sets the last error; an exception on its way must not
    // change what the code that raised it may still read.
    const DWORD lastError = GetLastError();
    auto* record = static_cast<ThreadRecord*>(TlsGetValue(index_));
    if (record == nullptr) record = NewRecord();
    SetLastError(lastError);
    return record != nullptr ? &record->globals : &shared_;
  }

 private:
  ExceptionGlobals(const ExceptionGlobals&) = delete;
  ExceptionGlobals& operator=(const ExceptionGlobals&) = delete;

  ThreadRecord* NewRecord() {
    auto* record = static_cast<ThreadRecord*>(
        HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(ThreadRecord)));
    if (record == nullptr) return nullptr;
    HostLock::Guard guard(lock_);
    record->next = records_;
    if (records_ != nullptr) records_->previous = record;
    records_ = record;
    TlsSetValue(index_, record);
    return record;
  }

  // Set once the index is taken: static objects are made in no fixed order,
  // and before this one is made its index is no index of ours.
  bool ready_;
  DWORD index_;
  HostLock lock_;
  ThreadRecord* records_;
  // For a process without a free index or memory: shared by every thread,
  // which is only wrong while two threads handle exceptions at once, where
  // the alternative is no record at all.
  EhGlobals shared_;
};

ExceptionGlobals exceptionGlobals;

}  // namespace

void ForgetThreadExceptionRecord() { exceptionGlobals.ForgetThisThread(); }

extern "C" void* __cxa_get_globals() noexcept { return exceptionGlobals.ForThisThread(); }

extern "C" void* __cxa_get_globals_fast() noexcept { return exceptionGlobals.ForThisThread(); }
