// velmor_test.exe, the launcher's test flavour: the same program, whose
// embedded configuration is the loopback one, and which takes its
// configuration from "velmor_test.xml" beside it when that file is there
// (a test or benchmark that binds its servers at run time writes it). The
// string table is always the embedded one. Reading a configuration from a
// file is this flavour's alone: the shipped program has no such reader.
#include <windows.h>

#include <string>
#include <vector>

#include "ConfigMgr.h"
#include "LauncherFolders.h"
#include "LauncherMain.h"
#include "TextConversion.h"

namespace {

// The whole file, or false when it cannot be opened or read.
bool ReadWholeFile(const std::wstring& path, std::vector<char>* bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  char chunk[4096];
  DWORD got = 0;
  bool ok = true;
  while ((ok = ReadFile(file, chunk, sizeof chunk, &got, nullptr) != 0) && got > 0)
    bytes->insert(bytes->end(), chunk, chunk + got);
  CloseHandle(file);
  return ok;
}

bool LoadTestConfiguration(HINSTANCE instance) {
  const std::wstring path = AnsiToWide(GetModuleFolder() + "velmor_test.xml");
  const DWORD attributes = GetFileAttributesW(path.c_str());
  const bool fromFile = attributes != INVALID_FILE_ATTRIBUTES &&
                        (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  bool loaded = false;
  if (fromFile) {
    std::vector<char> bytes;
    loaded = ReadWholeFile(path, &bytes) &&
             g_configMgr.ReadConfig(bytes.data(), bytes.size());
  } else {
    loaded = g_configMgr.LoadConfig(instance);
  }
  return loaded && g_configMgr.LoadStrings(instance);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
  return LauncherMain(instance, commandLine, LoadTestConfiguration);
}
