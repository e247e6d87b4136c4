// The plug-in library's own module handle, recorded when it is loaded.
#pragma once

#include <windows.h>

HMODULE PluginModuleHandle();
void SetPluginModuleHandle(HMODULE module);
// Keeps the library loaded until the process ends, whatever the browser
// frees.
void PinPluginModule();
