#include "ProductFolderName.h"

#include <windows.h>

#include <climits>
#include <vector>

namespace {

bool IsHalfSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDFFF; }

bool IsControl(wchar_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool IsForbiddenInFileName(wchar_t c) {
  switch (c) {
    case L'<': case L'>': case L':': case L'"': case L'/': case L'\\': case L'|': case L'?':
    case L'*':
      return true;
    default:
      return false;
  }
}

// Every UTF-16 unit alone; a pair of surrogates in order is one letter.
bool HasOnlyWholeLetters(const std::wstring& name) {
  for (size_t i = 0; i < name.size(); ++i) {
    wchar_t c = name[i];
    if (!IsHalfSurrogate(c)) continue;
    bool high = c <= 0xDBFF;
    if (!high || i + 1 >= name.size() || name[i + 1] < 0xDC00 || name[i + 1] > 0xDFFF)
      return false;
    ++i;
  }
  return true;
}

bool HasOnlyFileNameLetters(const std::wstring& name) {
  for (wchar_t c : name) {
    if (IsControl(c) || IsForbiddenInFileName(c) || c == 0xFFFD) return false;
  }
  return true;
}

std::wstring AsciiUpper(const std::wstring& text) {
  std::wstring upper = text;
  for (wchar_t& c : upper) {
    if (c >= L'a' && c <= L'z') c = wchar_t(c - L'a' + L'A');
  }
  return upper;
}

// The part before the first '.', without the spaces at its end, names a
// device when it is one of the device names.
bool IsDeviceName(const std::wstring& name) {
  std::wstring base = name.substr(0, name.find(L'.'));
  while (!base.empty() && base.back() == L' ') base.pop_back();
  base = AsciiUpper(base);
  for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"}) {
    if (base == device) return true;
  }
  if (base.size() != 4 || (base.compare(0, 3, L"COM") != 0 && base.compare(0, 3, L"LPT") != 0))
    return false;
  // Windows takes the superscript digits one to three for ports as well.
  const wchar_t digit = base[3];
  return (digit >= L'1' && digit <= L'9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
}

bool HasPlainShape(const std::wstring& name) {
  if (name.empty()) return false;
  if (name.find(L"..") != std::wstring::npos || name == L".") return false;
  return name.back() != L'.' && name.back() != L' ';
}

bool IsFileNameByte(unsigned char c) {
  return c >= 0x20 && c != '%' && !IsForbiddenInFileName(wchar_t(c));
}

// The ANSI spelling of the name when it converts both ways exactly and every
// byte of it may stand in a file name (a double-byte letter's second byte
// may be '\\' or '|').
bool ExactAnsiSpelling(const std::wstring& name, std::string* spelling) {
  if (name.size() > INT_MAX / 4) return false;
  const int units = static_cast<int>(name.size());
  BOOL usedDefault = FALSE;
  int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, name.data(), units, nullptr, 0,
                                   nullptr, &usedDefault);
  if (length <= 0 || usedDefault) return false;
  std::string bytes(static_cast<size_t>(length), '\0');
  if (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, name.data(), units, &bytes[0], length,
                          nullptr, &usedDefault) != length ||
      usedDefault) {
    return false;
  }
  int back = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), length, nullptr, 0);
  if (back <= 0) return false;
  std::wstring again(static_cast<size_t>(back), L'\0');
  if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), length, &again[0], back) !=
          back ||
      again != name) {
    return false;
  }
  for (char c : bytes) {
    if (!IsFileNameByte(static_cast<unsigned char>(c))) return false;
  }
  *spelling = bytes;
  return true;
}

bool AcceptableAsWide(const std::wstring& name, std::string* utf8) {
  if (!HasPlainShape(name) || !HasOnlyWholeLetters(name) || !HasOnlyFileNameLetters(name) ||
      IsDeviceName(name)) {
    return false;
  }
  std::string bytes;
  if (!ProductNameToUtf8(name, &bytes)) return false;
  if (PercentSpelling(bytes).size() > kMaxProductFolderNameLength) return false;
  if (utf8) *utf8 = bytes;
  return true;
}

}  // namespace

bool ProductNameFromUtf8(const std::string& utf8Name, std::wstring* name) {
  name->clear();
  if (utf8Name.empty()) return true;
  if (utf8Name.size() > INT_MAX) return false;
  const int bytes = static_cast<int>(utf8Name.size());
  int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8Name.data(), bytes, nullptr, 0);
  if (units <= 0) return false;
  std::wstring wide(static_cast<size_t>(units), L'\0');
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8Name.data(), bytes, &wide[0], units) !=
      units) {
    return false;
  }
  *name = wide;
  return true;
}

bool ProductNameToUtf8(const std::wstring& name, std::string* utf8Name) {
  utf8Name->clear();
  if (name.empty()) return true;
  if (!HasOnlyWholeLetters(name) || name.size() > INT_MAX / 4) return false;
  const int units = static_cast<int>(name.size());
  int bytes = WideCharToMultiByte(CP_UTF8, 0, name.data(), units, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return false;
  std::string text(static_cast<size_t>(bytes), '\0');
  if (WideCharToMultiByte(CP_UTF8, 0, name.data(), units, &text[0], bytes, nullptr, nullptr) !=
      bytes) {
    return false;
  }
  *utf8Name = text;
  return true;
}

std::string PercentSpelling(const std::string& utf8) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string spelling;
  for (char c : utf8) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && byte != '%') {
      spelling += c;
    } else {
      spelling += '%';
      spelling += kHex[byte >> 4];
      spelling += kHex[byte & 0x0F];
    }
  }
  return spelling;
}

bool IsAcceptableProductName(const std::wstring& name) { return AcceptableAsWide(name, nullptr); }

bool IsAcceptableProductName(const std::string& utf8Name) {
  std::wstring name;
  return ProductNameFromUtf8(utf8Name, &name) && IsAcceptableProductName(name);
}

std::string ProductFolderName(const std::wstring& name) {
  std::string utf8;
  if (!AcceptableAsWide(name, &utf8)) return std::string();
  std::string spelling;
  if (name.find(L'%') == std::wstring::npos && ExactAnsiSpelling(name, &spelling))
    return spelling;
  return PercentSpelling(utf8);
}

std::string ProductFolderName(const std::string& utf8Name) {
  std::wstring name;
  if (!ProductNameFromUtf8(utf8Name, &name)) return std::string();
  return ProductFolderName(name);
}
