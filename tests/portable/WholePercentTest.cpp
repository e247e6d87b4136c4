// The whole percentage the launcher's progress text shows for a fraction of
// its bar: the fraction times a hundred in double precision, truncated.
// Taken in single precision, the product of many fractions rounds up to the
// next whole number (0.29f times 100 is 28.99999..., which as a float is
// 29). Where float arithmetic rounds every product to single precision (the
// native build, on SSE) a helper that multiplied in float fails the cases
// below; the i686 target's x87 unit keeps the product's excess precision and
// computes both alike, so this table is run in both builds.
#include <gtest/gtest.h>

#include "MessageFormat.h"

namespace {

struct PercentCase {
  float fraction;
  int percent;
  bool floatRoundsUp;  // the single-precision product is the next whole number
};

const PercentCase kCases[] = {
    {0.29f, 28, true},  {0.58f, 57, true},  {0.57f, 56, true},   {0.35f, 34, true},
    {0.7f, 69, true},   {0.01f, 0, true},   {0.28f, 28, false},  {0.425f, 42, false},
    {0.0f, 0, false},   {1.0f, 100, false}, {0.999f, 99, false},
};

TEST(WholePercentTest, IsTheFractionTimesAHundredInDoublePrecisionTruncated) {
  for (const PercentCase& c : kCases) EXPECT_EQ(c.percent, WholePercent(c.fraction)) << c.fraction;
}

// The cases that tell double from single precision do so on every
// platform once the product is stored as a float.
TEST(WholePercentTest, TheTableHoldsFractionsWhoseFloatProductRoundsUp) {
  for (const PercentCase& c : kCases) {
    volatile float single = c.fraction * 100.0f;
    EXPECT_EQ(c.floatRoundsUp, static_cast<int>(single) != c.percent) << c.fraction;
  }
}

}  // namespace
