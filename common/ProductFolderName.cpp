#include "ProductFolderName.h"

#include <windows.h>

#include <vector>

#include "CodePageConversion.h"
#include "StrictTextConversion.h"

namespace {

bool IsFileNameByte(unsigned char c) {
  switch (c) {
    case '<': case '>': case ':': case '"': case '/': case '\\': case '|': case '?': case '*':
    case '%':
      return false;
    default:
      return c >= 0x20;
  }
}

// The ANSI bytes of each character of the name, when the code page holds
// the whole name exactly and every byte may stand in a file name (a
// double-byte letter's second byte may be '\\' or '|').
bool ExactAnsiPieces(const std::string& utf8Name, std::vector<std::string>* pieces) {
  std::wstring name;
  std::string whole;
  if (!Utf8ToUtf16Strictly(utf8Name, &name) || !ToAnsiStringExactly(name, &whole)) return false;
  for (char c : whole) {
    if (!IsFileNameByte(static_cast<unsigned char>(c))) return false;
  }
  std::string joined;
  for (size_t at = 0; at < name.size();) {
    // The name is whole UTF-16: a high surrogate has its low one behind it.
    const size_t units = (name[at] >= 0xD800 && name[at] <= 0xDBFF) ? 2 : 1;
    std::string piece;
    if (!ToAnsiStringExactly(name.substr(at, units), &piece)) return false;
    joined += piece;
    pieces->push_back(piece);
    at += units;
  }
  // The code pages of Windows spell a text character by character; one
  // that did not would get the percent spelling.
  return joined == whole;
}

}  // namespace

std::string ProductFolderName(const std::string& utf8Name) {
  if (!IsAcceptableProductName(utf8Name)) return std::string();
  std::vector<std::string> pieces;
  if (NeedsPercentSpelling(utf8Name) || !ExactAnsiPieces(utf8Name, &pieces))
    pieces = PercentSpellingPieces(utf8Name);
  return FolderNameOfPieces(pieces, utf8Name);
}

std::string ProductFolderName(const std::wstring& name) {
  std::string utf8;
  if (!Utf16ToUtf8Strictly(name, &utf8)) return std::string();
  return ProductFolderName(utf8);
}
