// The plug-in library's own per-thread record of the C++ runtime's
// exceptions (see ExceptionGlobals.cpp).
#pragma once

// Frees the calling thread's record, as the thread ends; a later exception
// on the thread makes a new one.
void ForgetThreadExceptionRecord();
