// The one spelling of a product name that the launcher and both plug-ins
// give the product's data folder (and so the launcher's log and run state
// in it), its install folder and the install folder's registry value in
// "software\dorvgame\path". Paths and registry names go through the ANSI
// code page, which differs from one player's machine to the next; the
// spelling is the name itself where that code page holds it exactly, else
// ASCII that every code page holds alike. Which names run at all, and the
// parts that do not depend on the code page, are ProductNameRule's.
#pragma once

#include <string>

#include "ProductNameRule.h"

// The folder name of an acceptable product name (IsAcceptableProductName),
// in the ANSI code page; empty for a refused one. Each character is spelled
// by its ANSI bytes when the code page holds the whole name both ways
// without a look-alike or default character, every byte of it may stand in
// a file name and the name needs no percent spelling (NeedsPercentSpelling);
// otherwise each takes its percent spelling. The pieces make the folder
// name (FolderNameOfPieces), shortened when too long. Exact spellings hold
// no '%', percent spellings always do, and shortened ones hold "%-": two
// names never share a folder unless they differ only in case and neither is
// shortened, which the file system and the registry ignore (in letters
// outside ASCII only where both are spelled exactly, as "Caf\xE9" and
// "CAF\xC9" in 1252).
std::string ProductFolderName(const std::wstring& name);
std::string ProductFolderName(const std::string& utf8Name);
