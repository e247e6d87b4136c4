// Fuzz target for product names, which come from a web page (UTF-8 or
// UTF-16 from the browser) and from the launcher's configuration. Byte 0
// picks the reader, the rest is the input:
//   0: a UTF-8 name: what the strict decoder accepts encodes back to the
//      same bytes, and what it refuses keeps a broken byte through the
//      page's conversion; an accepted name's folder name (the part every code page
//      shares) is at most 80 bytes of printable ASCII that Windows keeps as
//      it is, an acceptable name itself, and decodes back to the name unless
//      it was shortened;
//   1: UTF-16 units (two bytes each, little-endian): what converts to UTF-8
//      converts back to the same units;
//   2: a configuration document, whose product name is read as the
//      launcher reads it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ConfiguredProductName.h"
#include "FuzzCheck.h"
#include "ProductNameRule.h"
#include "StrictTextConversion.h"

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes a spelling that is not shortened stands for.
bool Decoded(const std::string& spelling, std::string* bytes) {
  for (size_t i = 0; i < spelling.size(); ++i) {
    if (spelling[i] != '%') {
      *bytes += spelling[i];
      continue;
    }
    if (i + 2 >= spelling.size()) return false;
    const int high = HexValue(spelling[i + 1]);
    const int low = HexValue(spelling[i + 2]);
    if (high < 0 || low < 0) return false;
    *bytes += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return true;
}

void Utf8Names(const std::string& name) {
  std::u32string codePoints;
  std::string strict;
  const bool text = Utf16ToUtf8Strictly(Utf8ToUtf16MarkingBrokenBytes(name), &strict);
  FUZZ_CHECK(text == DecodeUtf8Strictly(name, &codePoints));
  if (text) {
    FUZZ_CHECK(strict == name);
    std::string again;
    for (char32_t c : codePoints) AppendUtf8(c, &again);
    FUZZ_CHECK(again == name);
  }
  if (!IsAcceptableProductName(name)) return;
  FUZZ_CHECK(!codePoints.empty());
  const std::string spelling = FolderNameOfPieces(PercentSpellingPieces(name), name);
  FUZZ_CHECK(!spelling.empty() && spelling.size() <= kMaxProductFolderNameLength);
  for (char c : spelling) FUZZ_CHECK(c >= 0x20 && c < 0x7F);
  FUZZ_CHECK(spelling.find_first_of("<>:\"/\\|?*") == std::string::npos);
  FUZZ_CHECK(spelling.back() != '.' && spelling.back() != ' ');
  FUZZ_CHECK(IsAcceptableProductName(spelling));
  FUZZ_CHECK(!NeedsPercentSpelling(spelling) || spelling.find('%') != std::string::npos);
  if (spelling.find("%-") == std::string::npos) {
    std::string bytes;
    FUZZ_CHECK(Decoded(spelling, &bytes));
    FUZZ_CHECK(bytes == name);
  } else {
    // The kept beginning of the name, "%-" and 32 hexadecimal digits.
    FUZZ_CHECK(spelling.size() >= 34);
    const size_t mark = spelling.size() - 34;
    FUZZ_CHECK(spelling.compare(mark, 2, "%-") == 0);
    for (size_t i = mark + 2; i < spelling.size(); ++i) FUZZ_CHECK(HexValue(spelling[i]) >= 0);
    std::string bytes;
    FUZZ_CHECK(Decoded(spelling.substr(0, mark), &bytes));
    FUZZ_CHECK(name.compare(0, bytes.size(), bytes) == 0);
  }
}

void Utf16Names(const std::string& bytes) {
  std::wstring units;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    units += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                  (static_cast<unsigned char>(bytes[i + 1]) << 8));
  }
  std::string utf8;
  if (!Utf16ToUtf8Strictly(units, &utf8)) return;
  std::wstring again;
  FUZZ_CHECK(Utf8ToUtf16Strictly(utf8, &again));
  FUZZ_CHECK(again == units);
  FUZZ_CHECK(IsAcceptableProductName(units) == IsAcceptableProductName(utf8));
}

void Configurations(const std::string& document) {
  std::string name;
  if (ConfiguredProductName(document.data(), document.size(), &name)) Utf8Names(name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t len) {
  if (len < 1) return 0;
  const std::string text = FuzzSupport::Text(data + 1, len - 1);
  switch (data[0] % 3) {
    case 0: Utf8Names(text); break;
    case 1: Utf16Names(text); break;
    default: Configurations(text); break;
  }
  return 0;
}
