// The library's exports toward the browser: the three module entry points;
// the plug-in functions of the table NP_GetEntryPoints fills are in
// PluginFunctions.cpp.
#include <windows.h>

#include "BrowserFunctions.h"
#include "GameThreads.h"
#include "PluginFunctions.h"
#include "PluginModule.h"
#include "ThreadEnd.h"

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) SetPluginModuleHandle(instance);
  if (reason == DLL_THREAD_DETACH) ThreadEnd::ForgetCallingThread();
  return TRUE;
}

NPError WINAPI NP_GetEntryPoints(NPPluginFuncs* funcs) {
  if (!funcs) return NPERR_INVALID_FUNCTABLE_ERROR;
  FillPluginFunctions(funcs);
  return NPERR_NO_ERROR;
}

NPError WINAPI NP_Initialize(NPNetscapeFuncs* funcs) {
  if (!funcs) return NPERR_INVALID_FUNCTABLE_ERROR;
  KeepBrowserFunctions(*funcs);
  return NPERR_NO_ERROR;
}

NPError WINAPI NP_Shutdown() {
  // A game let go of while its code was on the stack waits until it is
  // gone from there; the library is about to go, so such a game goes now
  // when none of its code is on the stack of the browser's call. One whose
  // code may still run (the browser calls from inside the game's own loop)
  // goes on waiting, and its reference on the library keeps the library
  // mapped after the browser frees it, until the game is finished.
  GameThreads::FinishReady();
  return NPERR_NO_ERROR;
}

}  // extern "C"
