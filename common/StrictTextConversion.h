// Conversions between UTF-8 and UTF-16 that refuse whatever is not text
// instead of dropping or replacing it, the same on every Windows version:
// the platform's own conversion drops invalid bytes on the older ones even
// when asked to fail, so that "Vel\xFFmor" would come out as "Velmor".
// Refused: bytes that are no UTF-8 (stray continuation bytes, cut sequences,
// overlong forms, encoded surrogates, values above U+10FFFF) and UTF-16 with
// half of a surrogate pair. A NUL is text like any other character.
//
// Free of Windows headers: the build checks the launcher's configuration
// with the same code natively. std::wstring holds UTF-16 units, as on Windows.
#pragma once

#include <string>

// The UTF-16 text of utf8; false (out emptied) when utf8 is no UTF-8.
bool Utf8ToUtf16Strictly(const std::string& utf8, std::wstring* utf16);
// The UTF-8 text of utf16; false (out emptied) when it holds half of a pair.
bool Utf16ToUtf8Strictly(const std::wstring& utf16, std::string* utf8);

// The UTF-16 of utf8 where every byte that is no part of UTF-8 stands as a
// lone low surrogate (U+DC00 plus the byte): no byte is dropped or merged
// with another, and a text that had such bytes is no UTF-16 either, which
// Utf16ToUtf8Strictly and every name check refuse.
std::wstring Utf8ToUtf16MarkingBrokenBytes(const std::string& utf8);

// The code points of utf8; false (out emptied) when it is no UTF-8.
bool DecodeUtf8Strictly(const std::string& utf8, std::u32string* codePoints);
// Appends the UTF-8 bytes of a code point up to U+10FFFF.
void AppendUtf8(char32_t codePoint, std::string* utf8);
