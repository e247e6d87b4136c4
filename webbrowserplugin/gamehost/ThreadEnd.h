// What a plug-in library does as a thread of the process ends: its DllMain
// calls this at DLL_THREAD_DETACH, on the ending thread. The library keeps
// per-thread state by thread id (emulated thread-local storage would cost
// the process a TLS index per load), and Windows gives the id of an ended
// thread to a later one: without this, that thread would inherit the ended
// thread's hook handle or focused instance, and the record of every thread
// that ever threw would stay until the library unloads.
#pragma once

namespace ThreadEnd {

// Drops the calling thread's entry from every per-thread table of the game
// host (waiting games, message hook) and frees its exception record. Runs
// under the loader lock: nothing here waits on another thread, calls a game
// or frees a library; games that waited on the thread are kept loaded for
// good (no other thread may exit them), and a thread of the library's logs
// so once this one has ended.
void ForgetCallingThread();

}  // namespace ThreadEnd
