#include "ProductNameRule.h"

#include "Sha256.h"
#include "StrictTextConversion.h"

namespace {

const size_t kShortenedPrefixLength = 46;
const char kShortenedMark[] = "%-";
const size_t kDigestBytes = 16;
const char kHexDigits[] = "0123456789ABCDEF";

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool IsForbiddenInFileName(char32_t c) {
  switch (c) {
    case U'<': case U'>': case U':': case U'"': case U'/': case U'\\': case U'|': case U'?':
    case U'*':
      return true;
    default:
      return false;
  }
}

bool HasOnlyFileNameLetters(const std::u32string& name) {
  for (char32_t c : name) {
    if (IsControl(c) || IsForbiddenInFileName(c) || c == 0xFFFD) return false;
  }
  return true;
}

std::u32string AsciiUpper(const std::u32string& text) {
  std::u32string upper = text;
  for (char32_t& c : upper) {
    if (c >= U'a' && c <= U'z') c = c - U'a' + U'A';
  }
  return upper;
}

// The part before the first '.', without the spaces at its end, names a
// device when it is one of the device names.
bool IsDeviceName(const std::u32string& name) {
  std::u32string base = name.substr(0, name.find(U'.'));
  while (!base.empty() && base.back() == U' ') base.pop_back();
  base = AsciiUpper(base);
  for (const char32_t* device : {U"CON", U"PRN", U"AUX", U"NUL", U"CONIN$", U"CONOUT$"}) {
    if (base == device) return true;
  }
  if (base.size() != 4 || (base.compare(0, 3, U"COM") != 0 && base.compare(0, 3, U"LPT") != 0))
    return false;
  // Windows takes the superscript digits one to three for ports as well.
  const char32_t digit = base[3];
  return (digit >= U'1' && digit <= U'9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
}

// The plug-ins' folder lies beside every product's: a product of its name
// would install into it and its uninstall would delete the plug-ins of all.
bool IsPluginFolderName(const std::u32string& name) { return AsciiUpper(name) == U"KVTPLAYER"; }

// Windows makes up a short name (at most eight characters, a '~' among
// them, and an extension of at most three) for a folder whose name is
// longer, and opens that folder by it: a product whose name has that shape
// could land in another product's folder, or in the plug-ins'.
bool HasShortNameShape(const std::u32string& name) {
  const size_t dot = name.find(U'.');
  if (dot != std::u32string::npos && name.find(U'.', dot + 1) != std::u32string::npos)
    return false;
  const size_t baseLength = dot == std::u32string::npos ? name.size() : dot;
  const size_t extensionLength = dot == std::u32string::npos ? 0 : name.size() - dot - 1;
  if (baseLength == 0 || baseLength > 8 || extensionLength > 3) return false;
  return name.find(U'~') < baseLength;
}

bool EndsInDotOrSpace(const std::string& utf8Name) {
  return !utf8Name.empty() && (utf8Name.back() == '.' || utf8Name.back() == ' ');
}

bool IsPrintableAscii(unsigned char byte) { return byte >= 0x20 && byte < 0x7F; }

void AppendHex(unsigned char byte, std::string* text) {
  *text += kHexDigits[byte >> 4];
  *text += kHexDigits[byte & 0x0F];
}

void AppendEscaped(unsigned char byte, std::string* text) {
  *text += '%';
  AppendHex(byte, text);
}

std::string DigestText(const std::string& utf8Name) {
  const Sha256::Digest digest = Sha256::Of(utf8Name);
  std::string text;
  for (size_t i = 0; i < kDigestBytes; ++i) AppendHex(digest[i], &text);
  return text;
}

}  // namespace

bool IsAcceptableProductName(const std::string& utf8Name) {
  std::u32string name;
  if (!DecodeUtf8Strictly(utf8Name, &name) || name.empty()) return false;
  if (name == U"." || name == U"..") return false;
  return HasOnlyFileNameLetters(name) && !IsDeviceName(name) && !IsPluginFolderName(name);
}

bool IsAcceptableProductName(const std::wstring& name) {
  std::string utf8;
  return Utf16ToUtf8Strictly(name, &utf8) && IsAcceptableProductName(utf8);
}

bool NeedsPercentSpelling(const std::string& utf8Name) {
  if (utf8Name.find('%') != std::string::npos || EndsInDotOrSpace(utf8Name)) return true;
  std::u32string name;
  return DecodeUtf8Strictly(utf8Name, &name) && HasShortNameShape(name);
}

std::vector<std::string> PercentSpellingPieces(const std::string& utf8Name) {
  std::u32string name;
  const bool shortNameShape = DecodeUtf8Strictly(utf8Name, &name) && HasShortNameShape(name);
  std::vector<std::string> pieces;
  for (size_t i = 0; i < utf8Name.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(utf8Name[i]);
    // A character begins at every byte that is no continuation byte.
    if (pieces.empty() || (byte & 0xC0) != 0x80) pieces.push_back(std::string());
    const bool last = i + 1 == utf8Name.size();
    const bool escaped = !IsPrintableAscii(byte) || byte == '%' ||
                         (last && (byte == '.' || byte == ' ')) ||
                         (shortNameShape && byte == '~');
    if (escaped) {
      AppendEscaped(byte, &pieces.back());
    } else {
      pieces.back() += static_cast<char>(byte);
    }
  }
  return pieces;
}

std::string PercentSpelling(const std::string& utf8Name) {
  std::string spelling;
  for (const std::string& piece : PercentSpellingPieces(utf8Name)) spelling += piece;
  return spelling;
}

std::string FolderNameOfPieces(const std::vector<std::string>& pieces,
                               const std::string& utf8Name) {
  std::string joined;
  for (const std::string& piece : pieces) joined += piece;
  if (joined.size() <= kMaxProductFolderNameLength) return joined;
  std::string shortened;
  for (const std::string& piece : pieces) {
    if (shortened.size() + piece.size() > kShortenedPrefixLength) break;
    shortened += piece;
  }
  return shortened + kShortenedMark + DigestText(utf8Name);
}
