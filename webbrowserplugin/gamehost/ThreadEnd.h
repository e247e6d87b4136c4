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
// host and frees its exception record. Runs under the loader lock: each
// forget entry only takes its table's own lock and frees memory; none calls
// into another library, waits on another thread or loads or frees one.
void ForgetCallingThread();

}  // namespace ThreadEnd
