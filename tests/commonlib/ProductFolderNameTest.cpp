// The product name check and the one folder spelling that the launcher and
// both plug-ins share. These also run under the ANSI code pages 950 and 949
// (see CMakeLists.txt), where the spelling differs.
#include <windows.h>

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "ProductFolderName.h"
#include "ProductNameTable.h"
#include "TextConversion.h"

namespace {

TEST(ProductFolderNameTest, RunsUnderTheCodePageItWasStartedFor) {
  const unsigned requested = ProductNameTable::RequestedCodePage();
  if (requested == 0) GTEST_SKIP() << "this run names no code page; it has " << GetACP();
  EXPECT_EQ(requested, GetACP());
}

TEST(ProductFolderNameTest, EachNameHasItsSpellingInThisCodePage) {
  for (const ProductNameTable::Case& c : ProductNameTable::kCases) {
    const char* expected = ProductNameTable::Spelling(c);
    ASSERT_NE(nullptr, expected) << "no spelling for code page " << GetACP();
    EXPECT_EQ(expected, ProductFolderName(std::wstring(c.name))) << WideToUtf8(c.name);
    EXPECT_EQ(expected, ProductFolderName(WideToUtf8(c.name))) << WideToUtf8(c.name);
  }
}

// Exact spellings never hold '%', encoded ones always do, and the exact ones
// convert back to their own name: different names, different folders, even
// where the file system ignores case.
TEST(ProductFolderNameTest, DifferentNamesNeverShareAFolder) {
  std::set<std::string> folders;
  for (const ProductNameTable::Case& c : ProductNameTable::kCases) {
    const std::string spelling = ProductFolderName(std::wstring(c.name));
    std::string upper = spelling;
    CharUpperBuffA(&upper[0], DWORD(upper.size()));
    EXPECT_TRUE(folders.insert(upper).second) << spelling;
    if (spelling.find('%') == std::string::npos) {
      EXPECT_EQ(c.name, AnsiToWide(spelling));
    }
  }
  EXPECT_NE(ProductFolderName(std::wstring(L"A%41")), ProductFolderName(std::wstring(L"AA")));
  EXPECT_EQ("A%2541", ProductFolderName(std::wstring(L"A%41")));
}

TEST(ProductFolderNameTest, PercentSpellingEncodesEveryByteButPrintableAscii) {
  EXPECT_EQ("Velmor 1.0 (beta)_x", PercentSpelling("Velmor 1.0 (beta)_x"));
  EXPECT_EQ("%25%C3%A9%7F%01", PercentSpelling("%\xC3\xA9\x7F\x01"));
  EXPECT_EQ("", PercentSpelling(""));
}

TEST(ProductNameCheckTest, RefusesNamesThatCannotNameAFolderOfTheirOwn) {
  const std::wstring refused[] = {
      L"", L".", L"..", L"...", L"x..y", L"..\\..\\Downloads", L"a\\b", L"a/b", L"c:x",
      L"C:\\Games", L"a<b", L"a>b", L"a\"b", L"a|b", L"Velmor?", L"a*", L"tab\there",
      std::wstring(L"a\x01z"), L"a\x7F", L"a\x85", L"Velmor.", L"Velmor ", L" ", L"CON",
      L"con", L"Prn", L"AUX", L"NUL", L"nul.txt", L"CON .txt", L"COM1", L"com9.log", L"LPT1",
      L"lpt9", L"COM\u00B9", L"lpt\u00B3.txt", L"CONIN$", L"conout$", L"a\xFFFD", std::wstring(1, wchar_t(0xD800)) + L"x",
      L"x" + std::wstring(1, wchar_t(0xDC00)), std::wstring(230, L'V'),
      std::wstring(kMaxProductFolderNameLength + 1, L'V'),
      // Nine Chinese letters: 81 bytes encoded, however few exactly.
      std::wstring(9, wchar_t(0x904A)),
      // ASCII and letters 950 and 949 hold in 25 bytes: 81 encoded.
      L"Velmor" + std::wstring(8, wchar_t(0x904A)) + L"xxx"};
  for (const std::wstring& name : refused) {
    EXPECT_FALSE(IsAcceptableProductName(name)) << WideToUtf8(name);
    EXPECT_EQ("", ProductFolderName(name)) << WideToUtf8(name);
  }
  // Bytes that are no UTF-8.
  for (const char* bytes : {"Caf\xE9", "\xC3", "\xED\xA0\x80", "\xC0\xAF"}) {
    EXPECT_FALSE(IsAcceptableProductName(std::string(bytes))) << bytes;
    EXPECT_EQ("", ProductFolderName(std::string(bytes))) << bytes;
  }
}

TEST(ProductNameCheckTest, AcceptsNamesThatNameOneFolder) {
  const std::wstring accepted[] = {
      L"Velmor", L"WendRastKulPo_Beta", L"Velmor 2", L".Velmor", L"a.b", L" Velmor",
      L"CONSOLE", L"COM0", L"COM10", L"COM\u00B4", L"LPT", L"NULL", L"AUXILIARY.txt", L"100%", L"x$y",
      L"Caf\u00E9", L"\u5929\u9F99\u516B\u90E8", L"\U0001F3AE",
      std::wstring(kMaxProductFolderNameLength, L'V'),
      // Eight Chinese letters: 72 bytes encoded.
      std::wstring(8, wchar_t(0x904A)),
      // ASCII and letters 950 and 949 hold in 24 bytes: exactly 80 encoded.
      L"Velmor" + std::wstring(8, wchar_t(0x904A)) + L"xx"};
  for (const std::wstring& name : accepted) {
    EXPECT_TRUE(IsAcceptableProductName(name)) << WideToUtf8(name);
    EXPECT_TRUE(IsAcceptableProductName(WideToUtf8(name))) << WideToUtf8(name);
    const std::string spelling = ProductFolderName(name);
    EXPECT_FALSE(spelling.empty()) << WideToUtf8(name);
    EXPECT_LE(spelling.size(), kMaxProductFolderNameLength) << WideToUtf8(name);
  }
}

}  // namespace
