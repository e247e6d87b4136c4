// Which product names the launcher and both plug-ins run, and the part of a
// product folder's spelling that is the same in every ANSI code page (see
// ProductFolderName for the whole spelling). Free of Windows headers: the
// build checks the launcher's configuration with this same code natively.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Longest spelling of a product's folder name, in bytes. The data folder
// lies at most about 100 characters deep (the "Low" folder below the
// Internet cache of a long user name), the ANSI file functions stop at 260,
// and the game and the file system keep files of their own below the
// folder: 80 leaves them about 80 characters. A longer spelling is
// shortened (FolderNameOfPieces).
constexpr size_t kMaxProductFolderNameLength = 80;

// Whether the name (UTF-8) can be one folder of its own below "dorvgame":
// refused are the empty name, "." and "..", names that are no UTF-8,
// control characters (NUL among them), the characters no file name may hold
// (< > : " / \ | ? *), the replacement character (what a broken conversion
// leaves), the device names CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM1-9 and
// LPT1-9 (and COM or LPT with a superscript 1, 2 or 3) in any case, alone or
// before an extension, and "kvtplayer" in any case, the folder beside every
// product's that holds the plug-ins. Every other name runs; those that
// Windows would not keep as they are get a spelling of their own.
bool IsAcceptableProductName(const std::string& utf8Name);
// The same for UTF-16; half of a surrogate pair is refused.
bool IsAcceptableProductName(const std::wstring& name);

// Whether the name must take the percent spelling even where the code page
// holds it: it holds a '%' (which every percent spelling holds, so the two
// kinds never meet); it ends in '.' or ' ' (which Windows drops, so that
// "Velmor Inc." would be "Velmor Inc"); or it has the shape of a short (8.3)
// name with a '~', which may be the name Windows made up for another folder
// beside it ("KVTPLA~1" for "kvtplayer").
bool NeedsPercentSpelling(const std::string& utf8Name);

// The percent spelling of each character of the name, in order: its UTF-8
// bytes, every byte that is not printable ASCII and '%' as '%' and two
// capital hexadecimal digits; so is a last '.' or ' ', and every '~' of a
// name that needs the percent spelling for its shape.
std::vector<std::string> PercentSpellingPieces(const std::string& utf8Name);
// Those pieces joined.
std::string PercentSpelling(const std::string& utf8Name);

// The folder name of the characters spelled as pieces: the pieces joined
// when that fits kMaxProductFolderNameLength. Otherwise as many whole
// pieces from the start as fit 46 bytes, then "%-" and the first 16 bytes of
// the SHA-256 digest of the whole name's UTF-8 in capital hexadecimal: 80
// bytes at most, one folder per name. A '%' followed by anything but a
// hexadecimal digit occurs in no spelling that is not shortened, so a
// shortened one never meets one that is not.
std::string FolderNameOfPieces(const std::vector<std::string>& pieces,
                               const std::string& utf8Name);
