/*
 * Implements the loader's machine services with Win32 calls. The folder queries hand on the
 * launcher's folder helpers and turn an empty answer into false. File checks, library probes and
 * the current directory use the ANSI functions, so paths are read in the system's code page.
 * StartProgram widens the path from that code page and opens the program with the shell.
 * CloseMainWindow acts only on a window set earlier by SetMainWindow, and does nothing before
 * that.
 */
#include "LoaderSystem.h"

#include <shellapi.h>

#include "AnsiPath.h"
#include "LauncherFolders.h"

namespace {

// The folder is stored even when empty; only the result tells the caller whether it can be used.
bool Found(const std::string& found, std::string* folder) {
  *folder = found;
  return !found.empty();
}

}  // namespace

bool LoaderSystem::GetLocalDataFolder(std::string* folder) {
  return Found(::GetLocalDataFolder(), folder);
}

bool LoaderSystem::GetLowIntegrityDataFolder(std::string* folder) {
  return Found(::GetLowIntegrityDataFolder(), folder);
}

bool LoaderSystem::GetModuleFolder(std::string* folder) {
  return Found(::GetModuleFolder(), folder);
}

std::string LoaderSystem::GetModulePath() {
  std::string path;
  return AnsiProgramPath(&path) ? path : std::string();
}

// The phases hold the configuration's UTF-8 name; the registry value is
// named as the product's folders spell it, as the installer wrote it.
std::string LoaderSystem::GetInstallFolder(const std::string& productName) {
  return ::GetInstallFolder(ProductFolderName(productName));
}

bool LoaderSystem::FileExists(const std::string& path) {
  // A missing path and a directory both count as no file.
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool LoaderSystem::CanLoadSystemLibrary(const std::string& name) {
  HMODULE module = LoadLibraryA(name.c_str());
  if (module == nullptr) return false;
  FreeLibrary(module);
  return true;
}

bool LoaderSystem::SetCurrentFolder(const std::string& folder) {
  return SetCurrentDirectoryA(folder.c_str()) != 0;
}

bool LoaderSystem::GetCurrentFolder(std::string* folder) {
  char path[1024] = {};
  DWORD length = GetCurrentDirectoryA(sizeof(path), path);
  // GetCurrentDirectoryA returns 0 on failure, and the size it would need when the buffer is too
  // small, so a length of 1024 or more means the path did not fit.
  if (length == 0 || length >= sizeof(path)) return false;
  *folder = path;
  return true;
}

FileSystem::IFileSystem* LoaderSystem::CreateFileSystem(const FileSystemParams& params) {
  return FileSystem::Create(&params);
}

void LoaderSystem::StartProgram(const std::string& path, const std::wstring& commandLine) {
  wchar_t target[2048] = {};
  // The path is read in the ANSI code page and cut at 2047 characters, so the buffer's last zero
  // stays in place.
  MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, target, 2047);
  ShellExecuteW(nullptr, L"open", target, commandLine.c_str(), nullptr, SW_SHOWNORMAL);
}

void LoaderSystem::CloseMainWindow() {
  if (window_ != nullptr) DestroyWindow(window_);
}
