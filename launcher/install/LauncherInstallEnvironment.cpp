/*
 * Adapts the loaded configuration to the install environment. The settings are converted to UTF-16
 * once, at construction, and handed to the system environment. Strings, data folders, run state,
 * reports and the banner are answered from the configuration and launcher services on each call.
 * The base receives an empty string map, since GetString here reads the configuration's string
 * table instead.
 */
#include "LauncherInstallEnvironment.h"

#include "AjpgBitmap.h"
#include "ConfigMgr.h"
#include "LauncherFolders.h"
#include "RunState.h"
#include "StatReporter.h"
#include "TextConversion.h"

namespace {

// Keeps the records' order; target and second are converted from UTF-8, while the string IDs stay
// narrow for the string-table lookup.
std::vector<InstallShortcut> Links(const std::list<ShortcutRecord>& records) {
  std::vector<InstallShortcut> links;
  for (const ShortcutRecord& record : records) {
    InstallShortcut link;
    link.target = Utf8ToWide(record.target);
    link.second = Utf8ToWide(record.second);
    link.fileStringId = record.fileStringId;
    link.descStringId = record.descStringId;
    link.createOnDeskTop = record.createOnDeskTop;
    link.createOnStartMenu = record.createOnStartMenu;
    link.enable = record.enable;
    links.push_back(link);
  }
  return links;
}

}  // namespace

InstallSettings InstallSettingsFromConfig(const ConfigMgr& config) {
  InstallSettings s;
  // Converted from ANSI, as LocalDataFolder converts the folder built from the same
  // ProductFolderName, so the install-folder value's name and the folder's name agree.
  s.productName = AnsiToWide(ProductFolderName(config.productName));
  s.updaterFileName = Utf8ToWide(config.updaterFileName);
  s.createShortCutOnDeskTop = config.createShortCutOnDeskTop;
  s.createShortCutOnStartMenu = config.createShortCutOnStartMenu;
  s.pluginEnable = config.pluginEnable;
  s.iePluginFile = Utf8ToWide(config.iePluginFile);
  s.npPluginFile = Utf8ToWide(config.npPluginFile);
  s.fileLinks = Links(config.fileShortcuts);
  s.internetLinks = Links(config.internetShortcuts);
  s.runExe = config.installSuccessRunExe;
  s.runFile = Utf8ToWide(config.installSuccessFile);
  s.runParam = Utf8ToWide(config.installSuccessParam);
  s.openUrl = config.installSuccessOpenUrl;
  s.url = Utf8ToWide(config.installSuccessUrl);
  s.uninstallEnable = config.uninstallEnable;
  s.uninstallId = Utf8ToWide(config.uninstallId);
  s.uninstallVersion = Utf8ToWide(config.uninstallVersion);
  s.uninstallPlugin = config.uninstallPlugin;
  s.uninstallPatterns.assign(config.uninstallPatterns.begin(), config.uninstallPatterns.end());
  return s;
}

LauncherInstallEnvironment::LauncherInstallEnvironment(HINSTANCE module, const ConfigMgr& config)
    : SystemInstallEnvironment(module, InstallSettingsFromConfig(config),
                               std::map<std::string, std::wstring>()),
      config_(config) {}

std::wstring LauncherInstallEnvironment::GetString(const char* id) {
  std::wstring text;
  // A null id is refused here, before the configuration is asked.
  if (id == nullptr || !config_.GetString(id, &text)) return std::wstring();
  return text;
}

// The folders of the configuration the environment was made with, by the
// folder rules the launcher's run uses.
std::wstring LauncherInstallEnvironment::LocalDataFolder() {
  return AnsiToWide(GetLocalDataFolder(ProductFolderName(config_.productName)));
}

std::wstring LauncherInstallEnvironment::LowIntegrityDataFolder() {
  return AnsiToWide(GetLowIntegrityDataFolder(ProductFolderName(config_.productName)));
}

bool LauncherInstallEnvironment::TestAndSetRunState(const char* name) {
  // The global qualifier calls the launcher's free function, not this method again.
  return ::TestAndSetRunState(name);
}

void LauncherInstallEnvironment::ReportOneTimeEvent(const char* name, int type) {
  ::ReportStat(name, type);
}

HBITMAP LauncherInstallEnvironment::LoadBanner() {
  // module_ is the module the base was constructed with.
  return LoadAjpgBitmapById(module_, kBannerResource, nullptr);
}
