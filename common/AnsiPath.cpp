/*
 * Finds an ANSI spelling that names a UTF-16 path. It tries the path converted exactly, then its
 * 8.3 short form converted exactly. The shell's special folders and the running program's file go
 * through the same search. SpellsPathExactly guards both attempts: it refuses an empty path and
 * any conversion whose count of '\' bytes differs from the text's.
 */
#include "AnsiPath.h"

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <vector>

#include "CodePageConversion.h"

namespace {

const DWORD kPathCapacity = 2048;

// A double-byte letter may end in the byte of '\' (0x5C in 950, 936 and
// 932); the programs cut paths at that byte, so such a spelling does not do.
bool SpellsPathExactly(const std::wstring& path, std::string* ansiPath) {
  std::string bytes;
  if (path.empty() || !ToAnsiStringExactly(path, &bytes)) return false;
  if (std::count(bytes.begin(), bytes.end(), '\\') != std::count(path.begin(), path.end(), L'\\'))
    return false;
  ansiPath->swap(bytes);
  return true;
}

bool ShortPathOf(const std::wstring& path, std::wstring* shortPath) {
  // Called with no buffer, this returns the length needed, terminator included; zero means the
  // call failed.
  const DWORD needed = GetShortPathNameW(path.c_str(), nullptr, 0);
  if (needed == 0) return false;
  std::vector<wchar_t> buffer(needed + 1, L'\0');
  const DWORD length = GetShortPathNameW(path.c_str(), buffer.data(), needed + 1);
  // A result above needed is a new size the call asks for, so the buffer holds no name.
  if (length == 0 || length > needed) return false;
  shortPath->assign(buffer.data(), length);
  return true;
}

}  // namespace

bool AnsiPathOf(const std::wstring& path, std::string* ansiPath) {
  if (SpellsPathExactly(path, ansiPath)) return true;
  std::wstring shortPath;
  return ShortPathOf(path, &shortPath) && SpellsPathExactly(shortPath, ansiPath);
}

bool WideShellFolder(int csidl, std::wstring* folder) {
  wchar_t buffer[kPathCapacity] = {0};
  if (!SHGetSpecialFolderPathW(nullptr, buffer, csidl, TRUE)) return false;
  // Forces a terminator in case the shell filled all 2048 units.
  buffer[kPathCapacity - 1] = 0;
  *folder = buffer;
  return !folder->empty();
}

bool AnsiShellFolder(int csidl, std::string* folder) {
  std::wstring wide;
  return WideShellFolder(csidl, &wide) && AnsiPathOf(wide, folder);
}

bool AnsiProgramPath(std::string* path) {
  wchar_t buffer[kPathCapacity] = {0};
  const DWORD length = GetModuleFileNameW(nullptr, buffer, kPathCapacity);
  // A length of kPathCapacity means the name was cut to fit, so no spelling is given.
  if (length == 0 || length >= kPathCapacity) return false;
  return AnsiPathOf(std::wstring(buffer, length), path);
}
