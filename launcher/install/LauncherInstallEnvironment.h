#pragma once

#include <windows.h>

#include <string>

#include "SystemInstallEnvironment.h"

class ConfigMgr;

// The installer's and the uninstaller's environment in the launcher: the
// values of the loaded configuration, its string table, the product's data
// folders as the launcher's run finds them, the launcher's run state and
// one-time statistics report (TestAndSetRunState, ReportStat: "runstate.cfg"
// in the product's local data folder), and the dialogs' banner from the
// launcher's skin pictures.
class LauncherInstallEnvironment : public SystemInstallEnvironment {
 public:
  LauncherInstallEnvironment(HINSTANCE module, const ConfigMgr& config);

  std::wstring GetString(const char* id) override;
  std::wstring LocalDataFolder() override;
  std::wstring LowIntegrityDataFolder() override;
  bool TestAndSetRunState(const char* name) override;
  void ReportOneTimeEvent(const char* name, int type) override;
  HBITMAP LoadBanner() override;

  static const int kBannerResource = 151;

 private:
  const ConfigMgr& config_;
};

// The installer's view of the configuration, in UTF-16. Its product name is
// the one the product's folders spell (ProductFolderName), which also names
// the install folder's registry value the run reads.
InstallSettings InstallSettingsFromConfig(const ConfigMgr& config);
