// The game host's look at the stack, in a library of its own for
// stackcheckbench: the plug-ins run it from their own library too, and the
// frames it reads are those of the library's callers.
#include <windows.h>

#include "GameCode.h"
#include "ProcessCode.h"

extern "C" {

__declspec(dllexport) void StackCheckProbe_BeforeLoad() { GameCode::BeforeLoad(); }

__declspec(dllexport) void StackCheckProbe_Add(HMODULE game) { GameCode::Add(game); }

__declspec(dllexport) int StackCheckProbe_MayBeOnStack(HMODULE game) {
  return GameCode::MayBeOnStack(game) ? 1 : 0;
}

// The snapshot of the process alone, part of each look.
__declspec(dllexport) int StackCheckProbe_TakeProcessCode(int* modules) {
  ProcessCode code;
  const bool taken = ProcessCode::Take(&code);
  *modules = static_cast<int>(code.Modules().size());
  return taken ? 1 : 0;
}

}  // extern "C"
