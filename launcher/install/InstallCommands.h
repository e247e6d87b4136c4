#pragma once

#include <windows.h>

class ConfigMgr;
class Installer;
class Uninstaller;

// What the start-up runs for its switches, with the loaded configuration
// and the launcher's global installer and uninstaller.

// "/install" and "/checkinstall": the silent installation, then whatever the
// configuration asks to start. 0 when it installed; otherwise the system's
// error code of the step that failed, and nothing was installed or started.
DWORD RunInstallCommand(Installer& installer, HINSTANCE module, const ConfigMgr& config,
                        bool noFileShortcuts, bool noInternetShortcuts);

// "/uninstall" (with "/silent" and "/plugin"): the program's exit code, 0,
// or -1 when the user cancelled the confirmation.
int RunUninstallCommand(Uninstaller& uninstaller, HINSTANCE module, const ConfigMgr& config,
                        bool silent, bool removePlugins);
