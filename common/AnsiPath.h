// Paths as the ANSI file functions take them. The programs keep paths in
// the ANSI code page, and a user's folders may lie outside it (a profile
// named in another script than the system's): the ANSI text of such a path
// names no folder at all, with '?' for the letters the code page lacks.
// These give a spelling that names the folder, or say there is none.
#pragma once

#include <string>

// The ANSI spelling of path (UTF-16) that names it: the path itself where
// the code page holds it exactly and no double-byte letter's second byte
// reads as a '\', else its short (8.3) form so held. False when neither
// exists (a path outside the code page on a volume without short names).
bool AnsiPathOf(const std::wstring& path, std::string* ansiPath);

// The shell's special folder csidl, created when missing, read into 2048
// units; false when the shell has none or answers the empty text.
bool WideShellFolder(int csidl, std::wstring* folder);
// The same, as AnsiPathOf spells it; false also when it has no spelling.
bool AnsiShellFolder(int csidl, std::string* folder);

// The running program's file, as AnsiPathOf spells it.
bool AnsiProgramPath(std::string* path);
