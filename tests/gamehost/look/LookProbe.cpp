// The game host's look at the stack, in a library of its own: the plug-ins
// run it from their own library too.
#include <windows.h>

#include "GameCode.h"

extern "C" {

__declspec(dllexport) void LookProbe_BeforeLoad() { GameCode::BeforeLoad(); }

__declspec(dllexport) void LookProbe_Add(HMODULE game) { GameCode::Add(game); }

__declspec(dllexport) int LookProbe_MayBeOnStack(HMODULE game) {
  return GameCode::MayBeOnStack(game) ? 1 : 0;
}

}  // extern "C"
