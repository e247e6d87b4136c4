// The product name check and the one folder spelling that the launcher and
// both plug-ins share. These also run under the ANSI code pages 950 and 949
// (see CMakeLists.txt), where the spelling differs.
#include <windows.h>

#include <map>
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

// Exact spellings never hold '%', encoded ones always do, shortened ones
// hold "%-", and the exact ones convert back to their own name: different
// names, different folders, even where the file system ignores case.
TEST(ProductFolderNameTest, DifferentNamesNeverShareAFolder) {
  std::set<std::string> folders;
  for (const ProductNameTable::Case& c : ProductNameTable::kCases) {
    const std::string spelling = ProductFolderName(std::wstring(c.name));
    EXPECT_LE(spelling.size(), kMaxProductFolderNameLength) << spelling;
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

// Names of every length around the one where shortening starts, in ASCII,
// in letters the code page may hold and in letters it does not, with and
// without a last '.': every one has a folder of at most 80 bytes, and no
// two share one.
TEST(ProductFolderNameTest, NamesAroundTheShorteningLengthNeverShareAFolder) {
  const std::wstring letters[] = {L"V", L"\u904A", L"\u0416", L"\U0001F3AE"};
  const std::wstring ends[] = {L"", L".", L" ", L"x", L"\u5929"};
  std::map<std::string, std::wstring> folders;
  for (const std::wstring& letter : letters) {
    for (size_t count = 1; count <= 90; ++count) {
      std::wstring base;
      for (size_t i = 0; i < count; ++i) base += letter;
      for (const std::wstring& end : ends) {
        const std::wstring name = base + end;
        const std::string spelling = ProductFolderName(name);
        ASSERT_FALSE(spelling.empty()) << WideToUtf8(name);
        EXPECT_LE(spelling.size(), kMaxProductFolderNameLength) << WideToUtf8(name);
        std::string upper = spelling;
        CharUpperBuffA(&upper[0], DWORD(upper.size()));
        const auto inserted = folders.insert(std::make_pair(upper, name));
        EXPECT_TRUE(inserted.second) << WideToUtf8(name) << " and "
                                     << WideToUtf8(inserted.first->second) << ": " << spelling;
      }
    }
  }
  // A name that fits is never shortened; one that does not always is.
  EXPECT_EQ(std::string(80, 'V'), ProductFolderName(std::wstring(80, L'V')));
  EXPECT_EQ(std::string(46, 'V') + "%-",
            ProductFolderName(std::wstring(81, L'V')).substr(0, 48));
}

TEST(ProductFolderNameTest, PercentSpellingEncodesEveryByteButPrintableAscii) {
  EXPECT_EQ("Velmor 1.0 (beta)_x", PercentSpelling("Velmor 1.0 (beta)_x"));
  EXPECT_EQ("%25%C3%A9%7F%01", PercentSpelling("%\xC3\xA9\x7F\x01"));
  EXPECT_EQ("", PercentSpelling(""));
  // What Windows would not keep as it is.
  EXPECT_EQ("Velmor Inc%2E", PercentSpelling("Velmor Inc."));
  EXPECT_EQ("Velmor.%20", PercentSpelling("Velmor. "));
  EXPECT_EQ("Velmor%7E1", PercentSpelling("Velmor~1"));
  EXPECT_EQ("kvtpl%7E1.dat", PercentSpelling("kvtpl~1.dat"));
  EXPECT_EQ("Velmor~Online", PercentSpelling("Velmor~Online"));
}

TEST(ProductNameCheckTest, RefusesNamesThatCannotNameAFolderOfTheirOwn) {
  const std::wstring refused[] = {
      L"", L".", L"..", L"..\\..\\Downloads", L"a\\b", L"a/b", L"c:x",
      L"C:\\Games", L"a<b", L"a>b", L"a\"b", L"a|b", L"Velmor?", L"a*", L"tab\there",
      std::wstring(L"a\x01z"), L"a\x7F", L"a\x85", L"CON",
      L"con", L"Prn", L"AUX", L"NUL", L"nul.txt", L"CON .txt", L"COM1", L"com9.log", L"LPT1",
      L"lpt9", L"COM\u00B9", L"lpt\u00B3.txt", L"CONIN$", L"conout$", L"a\xFFFD", std::wstring(1, wchar_t(0xD800)) + L"x",
      L"x" + std::wstring(1, wchar_t(0xDC00)), std::wstring(L"Velmor\0Other", 12),
      // The plug-ins' folder beside every product's, in any case.
      L"kvtplayer", L"KVTPLAYER", L"KvtPlayer", L"kVTPLAYEr"};
  for (const std::wstring& name : refused) {
    EXPECT_FALSE(IsAcceptableProductName(name)) << WideToUtf8(name);
    EXPECT_EQ("", ProductFolderName(name)) << WideToUtf8(name);
  }
  // Bytes that are no UTF-8.
  for (const char* bytes : {"Caf\xE9", "\xC3", "\xED\xA0\x80", "\xC0\xAF", "Vel\xFFmor"}) {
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
      L"Velmor" + std::wstring(8, wchar_t(0x904A)) + L"xx",
      // Once refused: ".." inside, a last '.' or ' ', names past 80 bytes.
      L"...", L"x..y", L"Velmor.", L"Velmor ", L" ", L"Velmor..Online", std::wstring(230, L'V'),
      std::wstring(kMaxProductFolderNameLength + 1, L'V'), std::wstring(9, wchar_t(0x904A)),
      L"Velmor" + std::wstring(8, wchar_t(0x904A)) + L"xxx",
      // The plug-ins' folder's name is no part of another name.
      L"kvtplayer.", L"kvtplayer ", L"kvtplayer2", L"my kvtplayer", L"KVTPLA~1"};
  for (const std::wstring& name : accepted) {
    EXPECT_TRUE(IsAcceptableProductName(name)) << WideToUtf8(name);
    EXPECT_TRUE(IsAcceptableProductName(WideToUtf8(name))) << WideToUtf8(name);
    const std::string spelling = ProductFolderName(name);
    EXPECT_FALSE(spelling.empty()) << WideToUtf8(name);
    EXPECT_LE(spelling.size(), kMaxProductFolderNameLength) << WideToUtf8(name);
  }
}

}  // namespace
