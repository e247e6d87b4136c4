/*
 * Answers the install environment with direct system calls. Settings, strings and the module are
 * kept from construction, and folders come from the shell or the launcher's folder helpers. Links,
 * folder chains and registry values go through free helpers of the same names. Every registry call
 * works below HKEY_CURRENT_USER, and programs start either hidden through CreateProcessW or
 * through ShellExecuteW.
 */
#include "SystemInstallEnvironment.h"

#include <shellapi.h>
#include <shlobj.h>

#include <vector>

#include "FolderWalk.h"
#include "LauncherFolders.h"
#include "Registry.h"
#include "ShellLinks.h"
#include "TextConversion.h"

namespace {

const DWORD kModulePathCapacity = 2048;

}  // namespace

SystemInstallEnvironment::SystemInstallEnvironment(
    HINSTANCE module, const InstallSettings& settings,
    const std::map<std::string, std::wstring>& strings)
    : module_(module), settings_(settings), strings_(strings) {}

std::wstring SystemInstallEnvironment::GetString(const char* id) {
  // A null id becomes the empty key, because a std::string may not be built from null.
  auto found = strings_.find(id != nullptr ? id : "");
  return found != strings_.end() ? found->second : std::wstring();
}

std::wstring SystemInstallEnvironment::ShellFolder(int csidl) {
  wchar_t path[kModulePathCapacity] = {0};
  // TRUE makes the shell create a missing folder; any failure gives the empty text.
  if (!SHGetSpecialFolderPathW(nullptr, path, csidl, TRUE)) return std::wstring();
  return path;
}

std::wstring SystemInstallEnvironment::PluginFolder() { return AnsiToWide(GetPluginFolder()); }

std::wstring SystemInstallEnvironment::DesktopFolder() {
  return ShellFolder(CSIDL_DESKTOPDIRECTORY);
}

std::wstring SystemInstallEnvironment::ProgramsFolder() { return ShellFolder(CSIDL_PROGRAMS); }

std::wstring SystemInstallEnvironment::LauncherPath() {
  wchar_t path[kModulePathCapacity] = {0};
  GetModuleFileNameW(module_, path, kModulePathCapacity);
  // Forcing the terminator bounds the copy when the name was cut off; a failed call leaves the
  // zeroed buffer, so the path comes back empty.
  path[kModulePathCapacity - 1] = 0;
  return path;
}

bool SystemInstallEnvironment::CreateFolderChain(const std::wstring& path) {
  return ::CreateFolderChain(path.c_str());
}

bool SystemInstallEnvironment::SetCurrentFolder(const std::wstring& folder) {
  return SetCurrentDirectoryW(folder.c_str()) != FALSE;
}

bool SystemInstallEnvironment::CreateShortcut(
    const std::wstring& target, const std::wstring& arguments, const std::wstring& description,
    const std::wstring& workingFolder, const std::wstring& iconFile, const std::wstring& linkPath) {
  return ::CreateShortcut(target.c_str(), arguments.c_str(), description.c_str(),
                          workingFolder.c_str(), iconFile.c_str(), linkPath.c_str());
}

bool SystemInstallEnvironment::SetRegistryString(const std::wstring& keyPath,
                                                 const std::wstring& valueName,
                                                 const std::wstring& value) {
  return ::SetRegistryString(HKEY_CURRENT_USER, keyPath.c_str(), valueName.c_str(), value.c_str());
}

bool SystemInstallEnvironment::DeleteRegistryValue(const std::wstring& keyPath,
                                                   const std::wstring& valueName) {
  HKEY key = nullptr;
  // A key that cannot be opened, like a value that cannot be deleted, gives false.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, keyPath.c_str(), 0, KEY_READ | KEY_WRITE, &key) !=
      ERROR_SUCCESS)
    return false;
  LONG result = RegDeleteValueW(key, valueName.c_str());
  RegCloseKey(key);
  return result == ERROR_SUCCESS;
}

bool SystemInstallEnvironment::DeleteRegistryTree(const std::wstring& keyPath) {
  // A path that ends in a separator names the parent: every entry below it.
  if (keyPath.empty() || keyPath.back() == L'\\' || keyPath.back() == L'/') return false;
  return ::DeleteRegistryTree(HKEY_CURRENT_USER, keyPath.c_str()) == ERROR_SUCCESS;
}

// CreateProcessW rather than the shell's start, which may expand the
// variables it finds in a folder's name before the program sees it.
bool SystemInstallEnvironment::StartHidden(const std::wstring& file, const std::wstring& parameters,
                                           const std::wstring& folder, HANDLE* process) {
  std::wstring commandLine = L"\"" + file + L"\" " + parameters;
  std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
  // CreateProcessW may write into its command line, so it gets a terminated, writable copy.
  line.push_back(L'\0');
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION started = {};
  // Naming file as the application stops any search for it; CREATE_NO_WINDOW and SW_HIDE keep both
  // the console and the window hidden.
  if (!CreateProcessW(file.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                      nullptr, folder.empty() ? nullptr : folder.c_str(), &startup, &started))
    return false;
  // The thread handle is never needed; the process handle goes to the caller, who must close it,
  // or is closed here.
  CloseHandle(started.hThread);
  if (process != nullptr) {
    *process = started.hProcess;
  } else {
    CloseHandle(started.hProcess);
  }
  return true;
}

void SystemInstallEnvironment::ShellOpen(const std::wstring& file, const std::wstring& parameters) {
  ShellExecuteW(nullptr, L"open", file.c_str(), parameters.empty() ? nullptr : parameters.c_str(),
                nullptr, SW_SHOWNORMAL);
}
