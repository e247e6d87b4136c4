// Which places in machine code count as places a call returns to: each
// encoding of a call in 32- and 64-bit code, and the instructions that end
// the same way but call nothing (jumps, other operations of the FF opcode).
#include <gtest/gtest.h>

#include <vector>

#include "CallSite.h"

namespace {

struct CallCase {
  const char* name;
  // The bytes before the place; all of them may be read.
  std::vector<unsigned char> code;
  bool followsCall;
};

const CallCase kCallCases[] = {
    {"Relative", {0xE8, 0x10, 0x20, 0x30, 0x40}, true},
    {"ThroughARegister", {0xFF, 0xD0}, true},
    {"ThroughAnExtendedRegister", {0x41, 0xFF, 0xD0}, true},
    {"ThroughAnAbsoluteOrRipRelativeSlot", {0xFF, 0x15, 0x00, 0x10, 0x40, 0x00}, true},
    {"ThroughAWideSlot", {0x48, 0xFF, 0x15, 0x00, 0x10, 0x40, 0x00}, true},
    {"ThroughARegisterPointer", {0xFF, 0x10}, true},
    {"ThroughAnIndexedPointer", {0xFF, 0x14, 0x24}, true},
    {"ThroughAShortDisplacement", {0xFF, 0x55, 0x08}, true},
    {"ThroughAnIndexedShortDisplacement", {0xFF, 0x54, 0x24, 0x08}, true},
    {"ThroughALongDisplacement", {0xFF, 0x90, 0x00, 0x01, 0x00, 0x00}, true},
    {"ThroughAnIndexedLongDisplacement", {0xFF, 0x94, 0x24, 0x00, 0x01, 0x00, 0x00}, true},
    {"ThroughAnIndexWithoutBase", {0xFF, 0x14, 0x85, 0x00, 0x10, 0x40, 0x00}, true},
    {"Far", {0xFF, 0x1D, 0x00, 0x10, 0x40, 0x00}, true},
    {"RelativeJump", {0xE9, 0x10, 0x20, 0x30, 0x40}, false},
    {"JumpThroughARegister", {0xFF, 0xE0}, false},
    {"JumpThroughASlot", {0xFF, 0x25, 0x00, 0x10, 0x40, 0x00}, false},
    {"PushOfASlot", {0xFF, 0x35, 0x00, 0x10, 0x40, 0x00}, false},
    {"IncrementThroughARegisterPointer", {0xFF, 0x00}, false},
    {"Padding", {0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90}, false},
    {"AFunctionsStartAfterPadding", {0xC3, 0xCC, 0xCC, 0xCC}, false},
    // The length the operand gives must end right at the place.
    {"ACallThatEndsBeforeThePlace", {0xFF, 0xD0, 0x90}, false},
    {"TooShortForItsDisplacement", {0xFF, 0x15, 0x00, 0x10}, false},
};

class CallSite : public ::testing::TestWithParam<CallCase> {};

TEST_P(CallSite, TellsAPlaceACallReturnsTo) {
  const CallCase& param = GetParam();
  const std::vector<unsigned char>& code = param.code;
  EXPECT_EQ(param.followsCall, FollowsCall(code.data() + code.size(), code.size()));
}

INSTANTIATE_TEST_SUITE_P(Encodings, CallSite, ::testing::ValuesIn(kCallCases),
                         [](const ::testing::TestParamInfo<CallCase>& info) {
                           return std::string(info.param.name);
                         });

// Only the bytes that may be read count: a call that would begin before the
// start of the code is none.
TEST(CallSiteBounds, NothingBeforeTheCodesStartIsRead) {
  const unsigned char code[] = {0xE8, 0x10, 0x20, 0x30, 0x40};
  EXPECT_TRUE(FollowsCall(code + 5, 5));
  EXPECT_FALSE(FollowsCall(code + 5, 4));
  const unsigned char registerCall[] = {0xFF, 0xD0};
  EXPECT_FALSE(FollowsCall(registerCall + 2, 1));
  EXPECT_FALSE(FollowsCall(registerCall + 2, 0));
}

}  // namespace
