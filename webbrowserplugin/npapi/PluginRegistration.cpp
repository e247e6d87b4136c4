// Self-registration: the key below "software\MozillaPlugins" through which
// browsers find the plug-in, per machine for an administrator (best effort)
// and per user (what counts).
#include <windows.h>

#include <string>

#include "Administrator.h"
#include "ModuleVersion.h"
#include "PluginModule.h"
#include "Registry.h"

namespace {

const wchar_t kPluginsKey[] = L"software\\MozillaPlugins";
const wchar_t kPluginId[] = L"@kvtplayer.velmor-game.example";

std::wstring PluginKeyPath() { return std::wstring(kPluginsKey) + L"\\" + kPluginId; }

// The values in the order they are written: the library's path, then three
// texts of its version block.
struct PluginValue {
  const wchar_t* name;
  const wchar_t* versionKey;  // null for the path
};

const PluginValue kPluginValues[] = {{L"Path", nullptr},
                                     {L"Name", L"ProductName"},
                                     {L"Vendor", L"CompanyName"},
                                     {L"Version", L"FileVersion"}};

std::wstring LibraryPath() {
  wchar_t path[2048] = {};
  ::GetModuleFileNameW(PluginModuleHandle(), path, 2048);
  path[2047] = 0;
  return path;
}

void DeletePluginKey(HKEY root) {
  HKEY plugins = nullptr;
  if (::RegOpenKeyExW(root, kPluginsKey, 0, KEY_READ, &plugins) != ERROR_SUCCESS) {
    return;
  }
  DeleteRegistryTree(plugins, kPluginId);
  ::RegCloseKey(plugins);
}

}  // namespace

extern "C" {

HRESULT WINAPI DllRegisterServer() {
  const std::wstring path = LibraryPath();
  const bool administrator = IsAdministrator();
  const std::wstring key = PluginKeyPath();
  // Each value is written once it is known: a version block that lacks one
  // text leaves the values before it in place.
  for (const PluginValue& value : kPluginValues) {
    std::wstring text = path;
    if (value.versionKey != nullptr &&
        !GetModuleVersionString(PluginModuleHandle(), value.versionKey, &text)) {
      return E_FAIL;
    }
    if (administrator) {
      SetRegistryString(HKEY_LOCAL_MACHINE, key.c_str(), value.name, text.c_str());
    }
    if (!SetRegistryString(HKEY_CURRENT_USER, key.c_str(), value.name, text.c_str())) {
      return E_FAIL;
    }
  }
  return S_OK;
}

HRESULT WINAPI DllUnregisterServer() {
  DeletePluginKey(HKEY_CURRENT_USER);
  if (IsAdministrator()) DeletePluginKey(HKEY_LOCAL_MACHINE);
  return S_OK;
}

}  // extern "C"
