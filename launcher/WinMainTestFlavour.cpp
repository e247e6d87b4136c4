// velmor_test.exe, the launcher's test flavour: the same program, whose
// embedded configuration is the loopback one, and which takes its
// configuration from "velmor_test.xml" beside it when that file is there
// (a test or benchmark that binds its servers at run time writes it). The
// string table is always the embedded one.
#include <windows.h>

#include <string>

#include "ConfigMgr.h"
#include "LauncherFolders.h"
#include "LauncherMain.h"
#include "TextConversion.h"

namespace {

bool LoadTestConfiguration(HINSTANCE instance) {
  const std::wstring path = AnsiToWide(GetModuleFolder() + "velmor_test.xml");
  const DWORD attributes = GetFileAttributesW(path.c_str());
  const bool fromFile = attributes != INVALID_FILE_ATTRIBUTES &&
                        (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  const bool loaded =
      fromFile ? g_configMgr.LoadConfigFile(path.c_str()) : g_configMgr.LoadConfig(instance);
  return loaded && g_configMgr.LoadStrings(instance);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
  return LauncherMain(instance, commandLine, LoadTestConfiguration);
}
