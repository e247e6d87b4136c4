// The shell's special folders as the game host reads them.
#pragma once

#include <string>

// The folder csidl names (created when missing), read into a 2048-byte
// buffer; false when the shell has none or answers the empty text.
bool ShellFolder(int csidl, std::string* folder);
