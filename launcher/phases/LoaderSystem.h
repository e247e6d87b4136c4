// The machine's services for the phases, on Win32. The folders are the
// launcher's folder helpers (LauncherFolders), for the configured product.
#pragma once

#include <windows.h>

#include "ILoaderSystem.h"

class LoaderSystem : public ILoaderSystem {
 public:
  LoaderSystem() = default;
  void SetMainWindow(HWND window) { window_ = window; }

  bool GetLocalDataFolder(std::string* folder) override;
  bool GetLowIntegrityDataFolder(std::string* folder) override;
  bool GetModuleFolder(std::string* folder) override;
  std::string GetModulePath() override;
  std::string GetInstallFolder(const std::string& productName) override;
  bool FileExists(const std::string& path) override;
  bool CanLoadSystemLibrary(const std::string& name) override;
  bool SetCurrentFolder(const std::string& folder) override;
  bool GetCurrentFolder(std::string* folder) override;
  FileSystem::IFileSystem* CreateFileSystem(const FileSystemParams& params) override;
  void StartProgram(const std::string& path, const std::wstring& commandLine) override;
  void CloseMainWindow() override;

 private:
  HWND window_ = nullptr;
};
