#include "CodePageConversion.h"

#include <new>
#include <vector>

namespace {

// Room for length units and a terminator; false when there is not enough
// memory.
template <typename Unit>
bool Allocate(std::vector<Unit>* buffer, int length) {
  try {
    buffer->resize(size_t(length) + 1);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// The ANSI spelling of text into out; usedDefault, when given, tells
// whether a character had none.
bool ToAnsiInto(const wchar_t* text, DWORD flags, BOOL* usedDefault, std::string* out) {
  int length = WideCharToMultiByte(CP_ACP, flags, text, -1, nullptr, 0, nullptr, usedDefault);
  if (length <= 0) return false;
  std::vector<char> buffer;
  if (!Allocate(&buffer, length)) return false;
  if (WideCharToMultiByte(CP_ACP, flags, text, -1, buffer.data(), length, nullptr, usedDefault) <= 0)
    return false;
  buffer[size_t(length)] = 0;
  out->assign(buffer.data());
  return true;
}

}  // namespace

bool ToWideString(const char* text, UINT codePage, std::wstring* out) {
  if (!out) return false;
  out->clear();
  if (!text) return false;
  // The whole text with its terminating zero, so the length counts it.
  int length = MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
  if (length <= 0) return false;
  std::vector<wchar_t> buffer;
  if (!Allocate(&buffer, length)) return false;
  if (MultiByteToWideChar(codePage, 0, text, -1, buffer.data(), length) <= 0) return false;
  buffer[size_t(length)] = 0;
  out->assign(buffer.data());
  return true;
}

bool ToWideString(const std::string& text, UINT codePage, std::wstring* out) {
  return ToWideString(text.c_str(), codePage, out);
}

bool ToAnsiString(const wchar_t* text, std::string* out) {
  if (!out) return false;
  out->clear();
  return text && ToAnsiInto(text, 0, nullptr, out);
}

bool ToAnsiString(const std::wstring& text, std::string* out) {
  return ToAnsiString(text.c_str(), out);
}

bool ToAnsiStringExactly(const std::wstring& text, std::string* out) {
  if (!out) return false;
  out->clear();
  BOOL usedDefault = FALSE;
  std::string bytes;
  std::wstring back;
  // Some characters convert to bytes that convert back to another one: only
  // a spelling that gives the text back names it.
  if (ToAnsiInto(text.c_str(), WC_NO_BEST_FIT_CHARS, &usedDefault, &bytes) && !usedDefault &&
      ToWideString(bytes, CP_ACP, &back) && back == text) {
    out->swap(bytes);
    return true;
  }
  return false;
}
