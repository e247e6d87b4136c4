#include "InstallCommands.h"

#include "Installer.h"
#include "LauncherInstallEnvironment.h"
#include "Uninstaller.h"

DWORD RunInstallCommand(Installer& installer, HINSTANCE module, const ConfigMgr& config,
                        bool noFileShortcuts, bool noInternetShortcuts) {
  LauncherInstallEnvironment environment(module, config);
  installer.SetEnvironment(&environment);
  installer.SetModule(module);
  installer.SetNoFileShortcuts(noFileShortcuts);
  installer.SetNoInternetShortcuts(noInternetShortcuts);
  // What the configuration asks to start after an installation lies in the
  // install folder, or expects the game installed.
  const bool installed = installer.Install();
  if (installed) installer.RunAfterInstall();
  // The environment ends here; the installer keeps no pointer into it.
  installer.SetEnvironment(nullptr);
  return installed ? 0 : installer.Error();
}

int RunUninstallCommand(Uninstaller& uninstaller, HINSTANCE module, const ConfigMgr& config,
                        bool silent, bool removePlugins) {
  LauncherInstallEnvironment environment(module, config);
  uninstaller.SetEnvironment(&environment);
  uninstaller.SetModule(module);
  bool done = uninstaller.Run(silent, removePlugins);
  uninstaller.SetEnvironment(nullptr);
  return done ? 0 : -1;
}
