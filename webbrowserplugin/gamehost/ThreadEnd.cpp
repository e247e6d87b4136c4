#include "ThreadEnd.h"

#include <windows.h>

#include "ExceptionGlobals.h"
#include "GameThreads.h"
#include "MessageHook.h"

namespace ThreadEnd {

void ForgetCallingThread() {
  GameThreads::ThreadEnded(GetCurrentThreadId());
  MessageHook::ForgetThisThread();
  // Last: the others may still raise and catch an exception of their own.
  ForgetThreadExceptionRecord();
}

}  // namespace ThreadEnd
