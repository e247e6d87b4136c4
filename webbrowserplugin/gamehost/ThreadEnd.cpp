#include "ThreadEnd.h"

#include "ExceptionGlobals.h"
#include "MessageHook.h"

namespace ThreadEnd {

void ForgetCallingThread() {
  MessageHook::ForgetThisThread();
  // Last: the others may still raise and catch an exception of their own.
  ForgetThreadExceptionRecord();
}

}  // namespace ThreadEnd
