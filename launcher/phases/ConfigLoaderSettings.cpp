/*
 * Copies the launcher's configuration into the LoaderSettings value the loader phase reads, under
 * the loader's own field names (updateEnable becomes updateEnabled, webBrowserVisibleWhenReady
 * becomes browserVisibleWhenReady).
 */
#include "ConfigLoaderSettings.h"

LoaderSettings LoaderSettingsFromConfig(const ConfigMgr& config) {
  LoaderSettings s;
  s.productName = config.productName;
  s.runPlace = config.runPlace;
  s.publishVersion = config.publishVersion;
  s.updaterFileName = config.updaterFileName;
  s.updateThreadCount = config.updateThreadCount;
  s.maxPackageSize = config.maxPackageSize;
  s.maxDeltaPackageSize = config.maxDeltaPackageSize;
  for (const UpdateServerEntry& server : config.updateServers) {
    // An entry that cannot be used is left out.
    if (server.host.empty() || server.port <= 0 || server.port > 65535) continue;
    // The range check above makes this cast lossless: only ports 1 to 65535 get here, so a port of
    // 0, -1 or 70000 never reaches the loader.
    s.updateServers.push_back({server.host, static_cast<uint32_t>(server.port)});
  }
  // Each file entry keeps only its path and its systemDll flag.
  for (const UpdateFileEntry& file : config.updateFiles) s.updateFiles.push_back({file.path, file.systemDll});
  s.resourceGroups = config.resourceGroups;
  s.updateEnabled = config.updateEnable;
  s.loginEnabled = config.loginEnable;
  s.loginUrl = config.loginUrl;
  s.sendFirstRunParam = config.loginSendFirstRunParam;
  s.reloginEnabled = config.reloginEnable;
  s.reloginUrl = config.reloginUrl;
  s.statEnabled = config.statEnable;
  s.browserVisibleWhenReady = config.webBrowserVisibleWhenReady;
  s.browserShowWhenLoginSuccess = config.webBrowserShowWhenLoginSuccess;
  s.closeDisableWhenLoading = config.closeButtonDisableWhenLoading;
  return s;
}
