#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "InstallEnvironment.h"

// Installs the launcher for the current user without showing anything: its
// program file in the product's data folder, the browser plug-ins from its
// PACKAGE 147 resource (unpacked and registered), the configured links, the
// install-folder value and the uninstall entry.
//
// The links, the install-folder value and the uninstall entry all point at
// the program file in the data folder, so they are written only once it is
// there: when the folder cannot be made or the program cannot be copied,
// the installation ends at once, the folders it made for the copy go again,
// and nothing else is written. Past that point no step's failure stops the
// others: a plug-in file that is missing (not unpacked) does not load and is
// therefore not registered, and a link or value that cannot be written is
// simply missing.
class Installer {
 public:
  Installer();
  virtual ~Installer();

  void SetEnvironment(IInstallEnvironment* environment) { environment_ = environment; }
  // The module whose resources hold the plug-in archive.
  void SetModule(HINSTANCE module) { module_ = module; }
  void SetNoFileShortcuts(bool value) { noFileShortcuts_ = value; }
  void SetNoInternetShortcuts(bool value) { noInternetShortcuts_ = value; }

  // True when the launcher's program is in the product's data folder and
  // the rest was done; false when nothing was installed, with Error() the
  // system's error code of the step that failed.
  bool Install();
  DWORD Error() const { return error_; }
  // Starts the configured program or page after an installation; true.
  bool RunAfterInstall();

  bool CopySelf();
  bool ExtractPlugins();
  bool RegisterPlugins();
  bool CreateFileShortcuts();
  bool CreateInternetShortcuts();
  bool WriteUninstallEntry();

  const std::wstring& InstallFolder() const { return installFolder_; }
  const std::wstring& PluginFolder() const { return pluginFolder_; }

  static const wchar_t* const kPathKey;
  static const wchar_t* const kUninstallKey;

 private:
  void PlaceLink(const InstallShortcut& link, const std::wstring& target,
                 const std::wstring& arguments, const std::wstring& workingFolder,
                 const std::wstring& icon);
  void ReadFolders();
  bool Failed(DWORD error);
  void RemoveFoldersMade();

  IInstallEnvironment* environment_ = nullptr;
  HINSTANCE module_ = nullptr;
  std::wstring installFolder_;
  std::wstring pluginFolder_;
  bool noFileShortcuts_ = false;
  bool noInternetShortcuts_ = false;
  DWORD error_ = 0;
  // The folders of the install folder that CopySelf found missing, outermost
  // first: a failed installation removes those it made.
  std::vector<std::wstring> missingFolders_;
};

extern Installer g_installer;

// Loads each library and calls its exported entry (DllRegisterServer or
// DllUnregisterServer) inside an OLE session; true when every library had
// the entry and it was called. The entries' own results are not looked at.
bool CallPluginEntries(const std::wstring& folder, const std::wstring* files, int count,
                       const char* entry);
