// UTF-8 and UTF-16 that are no text are refused, the same on every system
// (natively too, where wchar_t holds the UTF-16 units in 32 bits).
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "StrictTextConversion.h"

namespace {

// Builds a wstring from raw code-unit values, so that NUL and lone surrogates can be written; a
// universal character name for a surrogate is ill-formed in a wide literal.
std::wstring Units(std::initializer_list<unsigned> units) {
  std::wstring text;
  for (unsigned unit : units) text += static_cast<wchar_t>(unit);
  return text;
}

// One table row. The label becomes the test instance's name, text says whether the UTF-8 is valid,
// and utf16 holds the expected units, compared only when text is true.
struct Utf8Case {
  const char* label;
  std::string utf8;
  bool text;
  std::wstring utf16;  // when text
};

class Utf8Table : public testing::TestWithParam<Utf8Case> {};

// Valid input must convert to the expected units and back to the very same bytes. Invalid input
// must return false and empty the output, which is why both outputs start as "unchanged".
TEST_P(Utf8Table, ConvertsBothWaysOrNotAtAll) {
  const Utf8Case& c = GetParam();
  std::wstring wide = L"unchanged";
  EXPECT_EQ(c.text, Utf8ToUtf16Strictly(c.utf8, &wide));
  if (!c.text) {
    EXPECT_TRUE(wide.empty()) << "the output is emptied";
    return;
  }
  EXPECT_EQ(c.utf16, wide);
  std::string back = "unchanged";
  ASSERT_TRUE(Utf16ToUtf8Strictly(wide, &back));
  EXPECT_EQ(c.utf8, back);
}

// Covers each sequence length and the boundaries that are accepted: U+10FFFF, U+D7FF just below
// the surrogates, and the noncharacter U+FFFF. It also covers what is refused: overlong forms,
// encoded surrogates, values above U+10FFFF, five-byte leads, cut sequences, stray continuations
// and Latin-1. The lambda turns each label into a test name, so labels must be unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Table,
    testing::Values(
        Utf8Case{"empty", "", true, Units({})},
        Utf8Case{"ascii", "Velmor", true, L"Velmor"},
        Utf8Case{"nul_is_a_character", std::string("a\0b", 3), true, Units({'a', 0, 'b'})},
        Utf8Case{"two_bytes", "Caf\xC3\xA9", true, Units({'C', 'a', 'f', 0xE9})},
        Utf8Case{"three_bytes", "\xE5\xA4\xA9", true, Units({0x5929})},
        Utf8Case{"four_bytes", "\xF0\x9F\x8E\xAE", true, Units({0xD83C, 0xDFAE})},
        Utf8Case{"highest", "\xF4\x8F\xBF\xBF", true, Units({0xDBFF, 0xDFFF})},
        Utf8Case{"last_before_surrogates", "\xED\x9F\xBF", true, Units({0xD7FF})},
        Utf8Case{"noncharacter", "\xEF\xBF\xBF", true, Units({0xFFFF})},
        Utf8Case{"latin1_byte", "Caf\xE9", false, Units({})},
        Utf8Case{"dropped_by_old_systems", "Vel\xFFmor", false, Units({})},
        Utf8Case{"cut_sequence", "\xC3", false, Units({})},
        Utf8Case{"cut_four_bytes", "\xF0\x9F\x8E", false, Units({})},
        Utf8Case{"stray_continuation", "\x80", false, Units({})},
        Utf8Case{"overlong_slash", "\xC0\xAF", false, Units({})},
        Utf8Case{"overlong_three", "\xE0\x80\xAF", false, Units({})},
        Utf8Case{"overlong_four", "\xF0\x80\x80\xAF", false, Units({})},
        Utf8Case{"encoded_surrogate", "\xED\xA0\x80", false, Units({})},
        Utf8Case{"above_10FFFF", "\xF4\x90\x80\x80", false, Units({})},
        Utf8Case{"five_byte_lead", "\xF8\x88\x80\x80\x80", false, Units({})},
        Utf8Case{"lead_without_continuation", "\xE5\xA4x", false, Units({})}),
    [](const testing::TestParamInfo<Utf8Case>& info) { return std::string(info.param.label); });

// Refused cases: an unpaired high surrogate, an unpaired low one, a reversed pair, and a high
// surrogate followed by a non-surrogate. In each, the output is emptied.
TEST(StrictTextConversion, HalfOfASurrogatePairIsNoText) {
  for (const std::wstring& broken :
       {Units({0xD800}), Units({'x', 0xDC00}), Units({0xDC00, 0xD800}), Units({0xD83C, 'x'})}) {
    std::string utf8 = "unchanged";
    EXPECT_FALSE(Utf16ToUtf8Strictly(broken, &utf8));
    EXPECT_TRUE(utf8.empty());
  }
}

// Every byte that is no UTF-8 stays, as half of a surrogate pair; the
// text around it is decoded as it is.
TEST(StrictTextConversion, BrokenBytesStayAsHalvesOfPairs) {
  // 0xFF is not UTF-8, so it becomes 0xDC00 plus the byte, 0xDCFF.
  EXPECT_EQ(Units({'V', 'e', 'l', 0xDCFF, 'm', 'o', 'r'}),
            Utf8ToUtf16MarkingBrokenBytes("Vel\xFFmor"));
  // The encoded surrogate ED A0 80 is refused as a whole, so each of its three bytes is marked on
  // its own. The valid C3 A9 decodes to 0xE9, and the cut trailing C3 becomes 0xDCC3.
  EXPECT_EQ(Units({0xDCED, 0xDCA0, 0xDC80, 0xE9, 0xDCC3}),
            Utf8ToUtf16MarkingBrokenBytes("\xED\xA0\x80\xC3\xA9\xC3"));
  EXPECT_EQ(Units({0xD83C, 0xDFAE}), Utf8ToUtf16MarkingBrokenBytes("\xF0\x9F\x8E\xAE"));
  EXPECT_EQ(Units({}), Utf8ToUtf16MarkingBrokenBytes(""));
  std::string utf8;
  // Marked bytes are lone low surrogates, which the strict UTF-16 conversion refuses, so marking
  // cannot be undone through the strict path.
  EXPECT_FALSE(Utf16ToUtf8Strictly(Utf8ToUtf16MarkingBrokenBytes("Caf\xE9"), &utf8));
}

// The strict decoder yields whole code points, so 0x1F3AE is one element where UTF-16 needs a
// pair; AppendUtf8 re-encodes each code point to its original bytes.
TEST(StrictTextConversion, CodePointsEncodeBackToTheirBytes) {
  std::u32string codePoints;
  ASSERT_TRUE(DecodeUtf8Strictly("a\xC3\xA9\xE5\xA4\xA9\xF0\x9F\x8E\xAE", &codePoints));
  EXPECT_EQ(std::u32string({U'a', 0xE9, 0x5929, 0x1F3AE}), codePoints);
  std::string utf8;
  for (char32_t c : codePoints) AppendUtf8(c, &utf8);
  EXPECT_EQ("a\xC3\xA9\xE5\xA4\xA9\xF0\x9F\x8E\xAE", utf8);
  // The overlong C0 80 is refused, and the four code points left by the earlier call are cleared.
  EXPECT_FALSE(DecodeUtf8Strictly("\xC0\x80", &codePoints));
  EXPECT_TRUE(codePoints.empty());
}

}  // namespace
