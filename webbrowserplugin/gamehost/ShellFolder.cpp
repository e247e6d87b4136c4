/*
 * Reads a shell special folder's path with SHGetSpecialFolderPathA, creating the folder when
 * missing.
 */
#include "ShellFolder.h"

#include <windows.h>
#include <shlobj.h>

bool ShellFolder(int csidl, std::string* folder) {
  char buffer[2048];
  buffer[0] = '\0';
  if (!SHGetSpecialFolderPathA(nullptr, buffer, csidl, TRUE)) return false;
  buffer[sizeof buffer - 1] = '\0';
  *folder = buffer;
  return !folder->empty();
}
