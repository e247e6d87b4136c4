// A library whose code runs on a worker thread of the file system's: the
// thread test loads it, starts a thread in it, frees it while the thread
// still runs, and watches when the library goes.
#include <windows.h>

#include "base/Thread.h"

namespace {

HANDLE release = nullptr;

void WaitForRelease(void*) { WaitForSingleObject(release, INFINITE); }

}  // namespace

// Starts a thread that runs until releaseEvent is set. The thread is never
// joined: the test frees the library first, as a host that lets it go
// without releasing its file system would.
extern "C" __declspec(dllexport) int StartHeldThread(HANDLE releaseEvent) {
  release = releaseEvent;
  return (new FileSystem::Thread())->Start(&WaitForRelease, nullptr) ? 1 : 0;
}
