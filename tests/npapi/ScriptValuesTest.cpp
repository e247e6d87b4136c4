// Conversion of the browser's script values to the host's neutral values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "NpScriptValues.h"

namespace {

TEST(ScriptValues, NumbersAreTruncatedWhenFiniteAndInRange) {
  const struct {
    double value;
    bool unsignedOk;
    uint32_t unsignedValue;
    bool signedOk;
    int32_t signedValue;
  } cases[] = {
      {2.9, true, 2, true, 2},
      {-2.9, false, 0, true, -2},
      {-0.5, true, 0, true, 0},
      {4294967295.5, true, 4294967295u, false, 0},
      {4294967296.0, false, 0, false, 0},
      {2147483647.9, true, 2147483647u, true, 2147483647},
      {2147483648.0, true, 2147483648u, false, 0},
      {-2147483648.7, false, 0, true, INT32_MIN},
      {-2147483649.0, false, 0, false, 0},
      {std::nan(""), false, 0, false, 0},
      {HUGE_VAL, false, 0, false, 0},
      {-HUGE_VAL, false, 0, false, 0},
      {1e300, false, 0, false, 0},
  };
  for (const auto& c : cases) {
    // Prints the row's double with any failure inside the loop, so the failing row can be told
    // apart.
    SCOPED_TRACE(c.value);
    // The outputs start at 7, but they are compared only when a read succeeds; what a refused read
    // leaves in them is not checked.
    uint32_t u = 7;
    int32_t s = 7;
    EXPECT_EQ(c.unsignedOk, ReadUInt32Argument(DoubleVariant(c.value), &u));
    if (c.unsignedOk) {
      EXPECT_EQ(c.unsignedValue, u);
    }
    EXPECT_EQ(c.signedOk, ReadInt32Argument(DoubleVariant(c.value), &s));
    if (c.signedOk) {
      EXPECT_EQ(c.signedValue, s);
    }
  }
}

// An Int32 variant is taken bit for bit, so -1 read as unsigned gives 0xFFFFFFFF rather than a
// refusal. Bool and string variants are refused even where their content could pass for a number.
TEST(ScriptValues, Int32IsTakenAsItIs) {
  uint32_t u = 0;
  int32_t s = 0;
  EXPECT_TRUE(ReadUInt32Argument(Int32Variant(-1), &u));
  EXPECT_EQ(0xFFFFFFFFu, u);
  EXPECT_TRUE(ReadInt32Argument(Int32Variant(-5), &s));
  EXPECT_EQ(-5, s);
  EXPECT_FALSE(ReadUInt32Argument(BoolVariant(true), &u));
  EXPECT_FALSE(ReadInt32Argument(StringVariant("1", 1), &s));
}

// The string variant carries a pointer and a length, and only that length is copied: the "JUNK"
// after byte 6 is left out, and the copy ends at index 6. A null pointer with a nonzero length
// still succeeds with empty text, as does a length of zero.
TEST(ScriptValues, TextIsCopiedToItsLengthAndTerminated) {
  const char bytes[] = "abcdefJUNK";
  std::string text;
  ASSERT_TRUE(ReadTextArgument(StringVariant(bytes, 6), &text));
  EXPECT_EQ("abcdef", text);
  EXPECT_EQ(0, text.c_str()[6]);
  ASSERT_TRUE(ReadTextArgument(StringVariant(nullptr, 5), &text));
  EXPECT_EQ("", text);
  ASSERT_TRUE(ReadTextArgument(StringVariant(bytes, 0), &text));
  EXPECT_EQ("", text);
  EXPECT_FALSE(ReadTextArgument(Int32Variant(3), &text));
}

// The variant's type must match the parameter's ScriptType, with no conversion from Int32 to Bool
// and no Void accepted for Text. For WideText the five UTF-8 bytes are decoded into the three wide
// characters expected; for Text the bytes are kept as given.
TEST(ScriptValues, ArgumentsMatchTheirParameterType) {
  ScriptValue value;
  EXPECT_TRUE(ToScriptValue(BoolVariant(true), ScriptType::Bool, &value));
  EXPECT_TRUE(value.boolValue);
  EXPECT_FALSE(ToScriptValue(Int32Variant(1), ScriptType::Bool, &value));
  EXPECT_FALSE(ToScriptValue(VoidVariant(), ScriptType::Text, &value));
  const char utf8[] = "\xC3\xA9t\xC3\xA9";
  ASSERT_TRUE(ToScriptValue(StringVariant(utf8, 5), ScriptType::WideText, &value));
  EXPECT_EQ(std::wstring(L"\u00E9t\u00E9"), value.wideText);
  ASSERT_TRUE(ToScriptValue(StringVariant(utf8, 5), ScriptType::Text, &value));
  EXPECT_EQ(std::string(utf8), value.text);
  // A byte that is no UTF-8 is neither dropped nor replaced: it stays, as
  // half of a surrogate pair, so that "Vel\xFFmor" is no "Velmor".
  const char broken[] = "Vel\xFFmor";
  ASSERT_TRUE(ToScriptValue(StringVariant(broken, 7), ScriptType::WideText, &value));
  EXPECT_EQ(std::wstring(L"Vel") + wchar_t(0xDCFF) + L"mor", value.wideText);
  // For Text the bytes that are not UTF-8 are kept unchanged as well.
  ASSERT_TRUE(ToScriptValue(StringVariant(broken, 7), ScriptType::Text, &value));
  EXPECT_EQ(std::string(broken), value.text);
}

// EventArguments turns host values into NPVariants for an event. WideText is encoded to UTF-8, so
// one character becomes two bytes. UInt32 goes out as Int32, Float as Double, and Text as a
// string.
TEST(ScriptValues, WideEventTextsGoOutAsUtf8AndNumbersByKind) {
  const ScriptValue args[] = {ScriptValue::WideText(L"\u00E9"), ScriptValue::UInt32(7),
                              ScriptValue::Float(0.5f), ScriptValue::Text("plain")};
  EventArguments converted(args, 4);
  ASSERT_EQ(4u, converted.Count());
  const NPVariant* v = converted.Data();
  ASSERT_EQ(NPVariantType_String, v[0].type);
  // The string is built from the pointer and UTF8Length, since an NPString carries its length
  // explicitly.
  EXPECT_EQ(std::string("\xC3\xA9"),
            std::string(v[0].value.stringValue.UTF8Characters, v[0].value.stringValue.UTF8Length));
  EXPECT_EQ(NPVariantType_Int32, v[1].type);
  EXPECT_EQ(7, v[1].value.intValue);
  EXPECT_EQ(NPVariantType_Double, v[2].type);
  EXPECT_DOUBLE_EQ(0.5, v[2].value.doubleValue);
  EXPECT_EQ(std::string("plain"),
            std::string(v[3].value.stringValue.UTF8Characters, v[3].value.stringValue.UTF8Length));
}

}  // namespace
