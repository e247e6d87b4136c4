// Which product names may name a product's folder, and the one spelling of
// such a name that the launcher and both plug-ins give the product's data
// folder, its install folder and the install folder's registry value in
// "software\dorvgame\path". Paths and registry names go through the ANSI
// code page, which differs from one player's machine to the next; the
// spelling is the name itself where that code page holds it exactly, else
// ASCII that every code page holds alike.
#pragma once

#include <cstddef>
#include <string>

// Longest spelling of a product's folder name, in bytes. The data folder
// lies at most about 100 characters deep (the "Low" folder below the
// Internet cache of a long user name), the ANSI file functions stop at 260,
// and the game and the file system keep files of their own below the
// folder: 80 leaves them about 80 characters. The bound is taken on the
// ASCII spelling, the longest one, so that a name is accepted or refused
// alike in every code page.
constexpr size_t kMaxProductFolderNameLength = 80;

// Whether the name (UTF-16) may name a product's folder: one plain folder
// name below "dorvgame" that cannot reach outside it, that Windows keeps as
// it is, and whose spelling fits kMaxProductFolderNameLength. Refused: the
// empty name; control characters; the characters file names cannot hold
// (< > : " / \ | ? *); "." and ".." and any name containing ".."; a last
// character '.' or ' ' (Windows drops it, so two names would share one
// folder); the device names CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM1-9 and
// LPT1-9 (and COM or LPT with a superscript 1, 2 or 3), in any case, alone or
// before an extension; a half of a surrogate
// pair and the replacement character (what a broken conversion leaves).
bool IsAcceptableProductName(const std::wstring& name);
// The same for a name in UTF-8 (the configuration's, the page's); a name
// that is not valid UTF-8 is refused.
bool IsAcceptableProductName(const std::string& utf8Name);

// The folder name of an acceptable product name, in the ANSI code page;
// empty for a refused one. It is the ANSI spelling of the name when that
// converts both ways without a look-alike or default character and holds no
// byte a file name cannot hold and no '%'. Otherwise (and for every name
// with a '%') it is the percent-encoded UTF-8 of the name (PercentSpelling),
// which always holds a '%': two names never share a folder unless they
// differ only in case, which the file system and the registry ignore (in
// letters outside ASCII only where both are spelled exactly, as "Caf\xE9"
// and "CAF\xC9" in 1252).
std::string ProductFolderName(const std::wstring& name);
std::string ProductFolderName(const std::string& utf8Name);

// The UTF-8 bytes with every byte that is not printable ASCII, and '%'
// itself, as '%' and two capital hexadecimal digits.
std::string PercentSpelling(const std::string& utf8);

// The name in UTF-16 when utf8Name is valid UTF-8, else false.
bool ProductNameFromUtf8(const std::string& utf8Name, std::wstring* name);
// The name in UTF-8 when it is valid UTF-16 (no half surrogate pair),
// else false.
bool ProductNameToUtf8(const std::wstring& name, std::string* utf8Name);
