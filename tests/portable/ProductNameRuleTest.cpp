// The part of a product folder's spelling that every ANSI code page shares:
// the percent spelling of each character and the shortening of a spelling
// that would be too long (the whole spelling per code page is tested with
// the programs, tests/common/ProductNameTable.h).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ProductNameRule.h"

namespace {

TEST(ProductNameRule, PercentPiecesAreOnePerCharacter) {
  EXPECT_EQ(std::vector<std::string>({"V", "%C3%A9", " ", "%E5%A4%A9", "%F0%9F%8E%AE", "%25"}),
            PercentSpellingPieces("V\xC3\xA9 \xE5\xA4\xA9\xF0\x9F\x8E\xAE%"));
  EXPECT_EQ(std::vector<std::string>({"I", "n", "c", "%2E"}), PercentSpellingPieces("Inc."));
  EXPECT_EQ(std::vector<std::string>({".", "%20"}), PercentSpellingPieces(". "));
  EXPECT_TRUE(PercentSpellingPieces("").empty());
}

TEST(ProductNameRule, WhatWindowsWouldNotKeepNeedsThePercentSpelling) {
  for (const char* name : {"100%", "Velmor.", "Velmor ", "Velmor~1", "KVTPLA~1", "VELMOR~2.DAT",
                           "~", "a~b.c"}) {
    EXPECT_TRUE(NeedsPercentSpelling(name)) << name;
  }
  for (const char* name : {"Velmor", ".Velmor", " Velmor", "Velmor~Online", "Velmor~1.data",
                           "a.b~1", "Vel~mor.x.y", "Velm\xC3\xB8r"}) {
    EXPECT_FALSE(NeedsPercentSpelling(name)) << name;
  }
}

// A spelling of up to 80 bytes is kept; a longer one keeps whole pieces of
// up to 46 bytes, then "%-" and 32 hexadecimal digits of the name's digest.
TEST(ProductNameRule, TooLongSpellingsAreShortenedAfterWholePieces) {
  const std::vector<std::string> fits(80, "V");
  EXPECT_EQ(std::string(80, 'V'), FolderNameOfPieces(fits, std::string(80, 'V')));
  const std::vector<std::string> ascii(81, "V");
  const std::string shortened = FolderNameOfPieces(ascii, std::string(81, 'V'));
  EXPECT_EQ(80u, shortened.size());
  EXPECT_EQ(std::string(46, 'V') + "%-", shortened.substr(0, 48));
  const std::vector<std::string> sixes(14, "%D0%96");
  const std::string cyrillic = FolderNameOfPieces(sixes, std::string(28, 'x'));
  EXPECT_EQ(42u + 2 + 32, cyrillic.size()) << "seven pieces, the eighth would pass 46";
  EXPECT_EQ("%-", cyrillic.substr(42, 2));
  // The digest is of the name, not of its pieces.
  EXPECT_NE(FolderNameOfPieces(ascii, "one"), FolderNameOfPieces(ascii, "two"));
  EXPECT_EQ(FolderNameOfPieces(ascii, "one").substr(46), FolderNameOfPieces(sixes, "one").substr(42));
}

TEST(ProductNameRule, RefusesOnlyWhatCannotBeAFolderOfItsOwn) {
  for (const char* name : {"", ".", "..", "a/b", "a\\b", "CON", "com1.log", "kvtplayer",
                           "KvtPlayer", "Vel\xFFmor", "a\xEF\xBF\xBD"}) {
    EXPECT_FALSE(IsAcceptableProductName(std::string(name))) << name;
  }
  EXPECT_FALSE(IsAcceptableProductName(std::string("a\0b", 3)));
  for (const char* name : {"...", "x..y", "Velmor.", " ", "kvtplayer.", "KVTPLA~1", "100%"}) {
    EXPECT_TRUE(IsAcceptableProductName(std::string(name))) << name;
  }
}

}  // namespace
