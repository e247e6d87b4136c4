#include "RelocateSelf.h"

#include <windows.h>

#include "TextConversion.h"

namespace {

// Compared in UTF-16: the ANSI long name of a folder outside the code page
// is '?' for every letter the code page lacks, which would make two such
// folders of one length the same.
std::wstring Normalised(const std::string& folder) {
  std::wstring text = AnsiToWide(folder);
  for (wchar_t& c : text)
    if (c == L'/') c = L'\\';
  wchar_t full[2048] = {};
  DWORD n = GetFullPathNameW(text.c_str(), 2048, full, nullptr);
  if (n > 0 && n < 2048) text = full;
  wchar_t longName[2048] = {};
  n = GetLongPathNameW(text.c_str(), longName, 2048);
  if (n > 0 && n < 2048) text = longName;
  for (wchar_t& c : text) {
    if (c == L'/') c = L'\\';
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c + 32);
  }
  while (text.size() > 3 && text.back() == L'\\') text.pop_back();
  return text;
}

void CreateDirectories(const std::string& folder) {
  for (size_t i = 3; i < folder.size(); ++i)
    if (folder[i] == '\\' || folder[i] == '/') CreateDirectoryA(folder.substr(0, i).c_str(), nullptr);
  CreateDirectoryA(folder.c_str(), nullptr);
}

}  // namespace

bool SameFolder(const std::string& a, const std::string& b) { return Normalised(a) == Normalised(b); }

bool RelocateSelf(const wchar_t* commandLine, const LoaderSettings& settings,
                  ILoaderSystem* system) {
  std::string runFolder;
  if (settings.runPlace == kRunPlaceLocalAppData) {
    if (!system->GetLocalDataFolder(&runFolder)) return false;
  } else if (settings.runPlace == kRunPlaceInternetCache) {
    if (!system->GetLowIntegrityDataFolder(&runFolder)) return false;
  } else {
    return true;
  }
  std::string moduleFolder;
  if (!system->GetModuleFolder(&moduleFolder)) return false;
  if (SameFolder(runFolder, moduleFolder)) return true;

  CreateDirectories(runFolder);
  std::string target = runFolder + settings.updaterFileName;
  // Two spellings of one folder (a short and a long name) must not start
  // the program again and again.
  if (SameFolder(system->GetModulePath(), target)) return true;
  if (!system->FileExists(target))
    CopyFileA(system->GetModulePath().c_str(), target.c_str(), TRUE);
  if (!system->FileExists(target)) return false;
  system->StartProgram(target, commandLine != nullptr ? commandLine : L"");
  return false;
}
