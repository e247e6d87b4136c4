#include "PluginModule.h"

namespace {

HMODULE moduleHandle;

}  // namespace

HMODULE PluginModuleHandle() { return moduleHandle; }

void SetPluginModuleHandle(HMODULE module) { moduleHandle = module; }

void PinPluginModule() {
  HMODULE pinned = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                     reinterpret_cast<LPCWSTR>(&PinPluginModule), &pinned);
}
