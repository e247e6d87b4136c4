// A library linked as the plug-in libraries are (the plug-ins' own runtime
// parts, the game host, thread notifications passed on as their DllMains
// pass them): it throws and catches as it loads and at each call, and takes
// the calling thread's message hook on request.
#include <windows.h>

#include <exception>
#include <stdexcept>
#include <string>

#include "MessageHook.h"
#include "ThreadEnd.h"
#include "store/DecodeBuffers.h"

namespace {

HMODULE thisModule;

// The number of checks that failed in one round of throwing.
int ThrowRound(int round) {
  int failures = 0;
  try {
    throw std::runtime_error("round " + std::to_string(round));
  } catch (const std::runtime_error& error) {
    failures += std::string(error.what()) != "round " + std::to_string(round);
  }
  std::exception_ptr kept;
  try {
    try {
      throw round;
    } catch (...) {
      throw;
    }
  } catch (int) {
    kept = std::current_exception();
  }
  try {
    std::rethrow_exception(kept);
  } catch (int value) {
    failures += value != round;
  }
  return failures;
}

// Throws as the library loads.
struct ThrowsOnLoad {
  ThrowsOnLoad() : failures(ThrowRound(-1)) {}
  int failures;
} throwsOnLoad;

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) thisModule = instance;
  if (reason == DLL_THREAD_DETACH) ThreadEnd::ForgetCallingThread();
  return TRUE;
}

__declspec(dllexport) int ProbeThrow(int round) {
  return throwsOnLoad.failures + ThrowRound(round);
}

// Takes a buffer of the file system's shared pool and gives it back, so that
// the pool keeps it for the next taker.
__declspec(dllexport) int ProbeDecodeBuffer() {
  const uint32_t kSize = 256 * 1024;
  char* buffer = FileSystem::DecodeBuffers::Take(kSize);
  if (buffer == nullptr) return 0;
  FileSystem::DecodeBuffers::Give(buffer, kSize);
  return 1;
}

__declspec(dllexport) int ProbeTakeHook() { return MessageHook::Acquire(thisModule) ? 1 : 0; }

__declspec(dllexport) int ProbeHookThreads() { return MessageHook::ThreadCount(); }

}  // extern "C"
