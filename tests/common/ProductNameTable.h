// The product names whose folder spelling the launcher and both plug-ins
// must agree on, with that spelling in each ANSI code page the tests run
// under (1252, and 950 and 949 for the runs that ask for them): the exact
// ANSI bytes where the code page holds the name both ways and every byte may
// stand in a file name, else the percent-encoded UTF-8.
#pragma once

#include <windows.h>

#include <cstdlib>
#include <string>

namespace ProductNameTable {

struct Case {
  const wchar_t* name;
  const char* cp1252;
  const char* cp950;
  const char* cp949;
};

const Case kCases[] = {
    {L"Velmor", "Velmor", "Velmor", "Velmor"},
    // Latin-1: only 1252 holds it.
    {L"Caf\u00E9", "Caf\xE9", "Caf%C3%A9", "Caf%C3%A9"},
    // Simplified Chinese: outside all three.
    {L"\u5929\u9F99\u516B\u90E8", "%E5%A4%A9%E9%BE%99%E5%85%AB%E9%83%A8",
     "%E5%A4%A9%E9%BE%99%E5%85%AB%E9%83%A8", "%E5%A4%A9%E9%BE%99%E5%85%AB%E9%83%A8"},
    {L"\u6E38\u620F", "%E6%B8%B8%E6%88%8F", "%E6%B8%B8%E6%88%8F", "%E6%B8%B8%E6%88%8F"},
    // Hangul: 949 holds it.
    {L"\uAC8C\uC784", "%EA%B2%8C%EC%9E%84", "%EA%B2%8C%EC%9E%84", "\xB0\xD4\xC0\xD3"},
    // Traditional Chinese: 950 holds it.
    {L"\u904A\u6232", "%E9%81%8A%E6%88%B2", "\xB9" "C\xC0\xB8", "%E9%81%8A%E6%88%B2"},
    // In 950 the first letter's second byte is '\': no file name can hold
    // that spelling. 949 holds both letters as Hanja.
    {L"\u529F\u592B", "%E5%8A%9F%E5%A4%AB", "%E5%8A%9F%E5%A4%AB", "\xCD\xED\xDC\xFD"},
    // '%' always takes the encoded spelling, so no exact one can meet it.
    {L"100% Velmor", "100%25 Velmor", "100%25 Velmor", "100%25 Velmor"},
    // A look-alike ("Velmar") in 1252 is no spelling.
    {L"Velm\u0101r", "Velm%C4%81r", "Velm%C4%81r", "Velm%C4%81r"},
    // Full-width letters: 1252 would take the look-alikes "Velmor", which is
    // another product's folder; 950 and 949 hold them as letters of their own.
    {L"\uFF36\uFF45\uFF4C\uFF4D\uFF4F\uFF52",
     "%EF%BC%B6%EF%BD%85%EF%BD%8C%EF%BD%8D%EF%BD%8F%EF%BD%92",
     "\xA2\xE4\xA2\xED\xA2\xF4\xA2\xF5\xA2\xF7\xA2\xFA",
     "\xA3\xD6\xA3\xE5\xA3\xEC\xA3\xED\xA3\xEF\xA3\xF2"},
    // An invisible letter makes another name, never the visible one's folder.
    {L"Velmor\uFEFF", "Velmor%EF%BB%BF", "Velmor%EF%BB%BF", "Velmor%EF%BB%BF"},
    // ASCII around letters only 950 holds.
    {L"Velmor \u904A\u6232 2", "Velmor %E9%81%8A%E6%88%B2 2", "Velmor \xB9" "C\xC0\xB8 2",
     "Velmor %E9%81%8A%E6%88%B2 2"},
};

// The code page a run was started for (VELMOR_TEST_ANSI_CODE_PAGE), 0 when
// it names none.
inline unsigned RequestedCodePage() {
  const char* value = std::getenv("VELMOR_TEST_ANSI_CODE_PAGE");
  return value ? static_cast<unsigned>(std::strtoul(value, nullptr, 10)) : 0;
}

// The case's spelling in the code page of this process; null for a code page
// the table has no column for, and in a run that did not get the code page
// it was started for.
inline const char* Spelling(const Case& c) {
  const unsigned requested = RequestedCodePage();
  if (requested != 0 && requested != GetACP()) return nullptr;
  switch (GetACP()) {
    case 1252: return c.cp1252;
    case 950: return c.cp950;
    case 949: return c.cp949;
    default: return nullptr;
  }
}

}  // namespace ProductNameTable
