/*
 * Converts between UTF-8, code points and UTF-16 by hand. DecodeOne reads one well-formed UTF-8
 * sequence, and three walkers step through a string with it. DecodeUtf8Strictly and
 * Utf8ToUtf16Strictly fail at the first bad sequence. Utf8ToUtf16MarkingBrokenBytes keeps each bad
 * byte as a lone low surrogate. Utf16ToUtf8Strictly pairs surrogates into code points and writes
 * them with AppendUtf8. Results are built in locals and swapped in only on success, so on failure
 * the caller's string is left empty.
 */
#include "StrictTextConversion.h"

namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// The sequence that starts at utf8[at]: its code point and length, or false.
// The ranges of the second byte are those of the well-formed sequences, so
// that no code point has a second, longer spelling and no surrogate or
// value above U+10FFFF gets through.
bool DecodeOne(const std::string& utf8, size_t at, char32_t* codePoint, size_t* length) {
  const unsigned char lead = static_cast<unsigned char>(utf8[at]);
  if (lead < 0x80) {
    *codePoint = lead;
    *length = 1;
    return true;
  }
  size_t count = 0;
  char32_t value = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // Leads C0 and C1 could only spell values below 0x80, and F5 to FF only values above U+10FFFF,
  // so they reach the final branch.
  if (lead >= 0xC2 && lead <= 0xDF) {
    count = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    count = 3;
    value = lead & 0x0F;
    // Example: E0 80 80 would spell U+0000 a second way, and low A0 refuses it. ED A0 80 would be
    // U+D800, refused by high 9F. F4 90 80 80 lies above U+10FFFF.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    count = 4;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return false;
  }
  // at is below the size here, so the subtraction cannot wrap; a sequence cut off by the end of
  // the text is refused.
  if (utf8.size() - at < count) return false;
  for (size_t i = 1; i < count; ++i) {
    const unsigned char byte = static_cast<unsigned char>(utf8[at + i]);
    if (!IsContinuation(byte)) return false;
    if (i == 1 && (byte < low || byte > high)) return false;
    value = (value << 6) | (byte & 0x3F);
  }
  *codePoint = value;
  *length = count;
  return true;
}

void AppendUtf16(char32_t c, std::wstring* utf16) {
  // Example: U+1F600 less 0x10000 is 0xF600; its top ten bits 0x3D give D83D and its low ten bits
  // 0x200 give DE00.
  if (c < 0x10000) {
    *utf16 += static_cast<wchar_t>(c);
  } else {
    *utf16 += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
    *utf16 += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
  }
}

}  // namespace

bool DecodeUtf8Strictly(const std::string& utf8, std::u32string* codePoints) {
  codePoints->clear();
  std::u32string decoded;
  for (size_t at = 0; at < utf8.size();) {
    char32_t codePoint = 0;
    size_t length = 0;
    if (!DecodeOne(utf8, at, &codePoint, &length)) return false;
    decoded += codePoint;
    at += length;
  }
  codePoints->swap(decoded);
  return true;
}

void AppendUtf8(char32_t c, std::string* utf8) {
  if (c < 0x80) {
    *utf8 += static_cast<char>(c);
  } else if (c < 0x800) {
    *utf8 += static_cast<char>(0xC0 | (c >> 6));
    *utf8 += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *utf8 += static_cast<char>(0xE0 | (c >> 12));
    *utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *utf8 += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *utf8 += static_cast<char>(0xF0 | (c >> 18));
    *utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *utf8 += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool Utf8ToUtf16Strictly(const std::string& utf8, std::wstring* utf16) {
  utf16->clear();
  std::u32string codePoints;
  if (!DecodeUtf8Strictly(utf8, &codePoints)) return false;
  std::wstring text;
  for (char32_t c : codePoints) AppendUtf16(c, &text);
  utf16->swap(text);
  return true;
}

std::wstring Utf8ToUtf16MarkingBrokenBytes(const std::string& utf8) {
  std::wstring text;
  for (size_t at = 0; at < utf8.size();) {
    char32_t codePoint = 0;
    size_t length = 0;
    if (DecodeOne(utf8, at, &codePoint, &length)) {
      AppendUtf16(codePoint, &text);
      at += length;
    } else {
      // Example: a stray 0xFF becomes U+DCFF. Only that byte is consumed, so decoding resumes at
      // the next one.
      text += static_cast<wchar_t>(0xDC00 + static_cast<unsigned char>(utf8[at]));
      ++at;
    }
  }
  return text;
}

bool Utf16ToUtf8Strictly(const std::wstring& utf16, std::string* utf8) {
  utf8->clear();
  std::string text;
  for (size_t i = 0; i < utf16.size(); ++i) {
    const char32_t unit = static_cast<char32_t>(utf16[i]);
    // Where wchar_t is wider (the native build), no unit may exceed 16 bits.
    if (unit > 0xFFFF) return false;
    char32_t codePoint = unit;
    if (IsSurrogate(unit)) {
      const char32_t next = i + 1 < utf16.size() ? static_cast<char32_t>(utf16[i + 1]) : 0;
      // A low surrogate first, or a high one without a low one behind it, refuses the text. At the
      // end, next reads as 0.
      if (unit > 0xDBFF || next < 0xDC00 || next > 0xDFFF) return false;
      // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
      codePoint = 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
      ++i;
    }
    AppendUtf8(codePoint, &text);
  }
  utf8->swap(text);
  return true;
}
