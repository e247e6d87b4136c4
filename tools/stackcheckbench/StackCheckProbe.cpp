// The game host's look at the stack, in a library of its own for
// stackcheckbench and the look tests: the plug-ins run it from their own
// library too, and the frames it reads are those of the library's callers.
#include <windows.h>

#include "GameCode.h"
#include "ProcessCode.h"

extern "C" {

__declspec(dllexport) void StackCheckProbe_BeforeLoad() { GameCode::BeforeLoad(); }

__declspec(dllexport) void StackCheckProbe_Add(HMODULE game) { GameCode::Add(game); }

__declspec(dllexport) int StackCheckProbe_MayBeOnStack(HMODULE game) {
  return GameCode::MayBeOnStack(game) ? 1 : 0;
}

// What the library takes once, before its first game: what no game brought.
__declspec(dllexport) void StackCheckProbe_TakeProcessCode() { ProcessCode::Take(); }

}  // extern "C"
