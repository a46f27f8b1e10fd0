// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cmath>

#include "platform/runtime/real6.h"

using platform::DoubleToReal6;
using platform::Real6;
using platform::Real6ToDouble;

namespace {

// A value and its six bytes. Byte 0 is the exponent plus 129, the top bit of byte 5 is the sign,
// and the 39 bits below it are the fraction after an implied 1. So 7.0 = 1.75 * 2^2 gives 2 + 129
// = 0x83 and a fraction of .75, which is 0x60 in byte 5.
struct Example {
  double value;
  Real6 bytes;
};

const Example Examples[] = {
    {0.25, {0x7F, 0, 0, 0, 0, 0}},
    {1.0, {0x81, 0, 0, 0, 0, 0}},
    {-1.0, {0x81, 0, 0, 0, 0, 0x80}},
    {7.0, {0x83, 0, 0, 0, 0, 0x60}},
    {42.0, {0x86, 0, 0, 0, 0, 0x28}},
    {280.0, {0x89, 0, 0, 0, 0, 0x0C}},
    {0.1, {0x7D, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C}},
};

TEST(Real6, ExamplesEncodeAndDecodeByteForByte) {
  for (const Example& e : Examples) {
    Real6 r{};
    ASSERT_TRUE(DoubleToReal6(e.value, r)) << e.value;
    EXPECT_EQ(r, e.bytes) << e.value;
    // 0.1 has no finite binary fraction, so its bytes decode to a neighbour; the other values come
    // back exactly.
    if (e.value != 0.1) {
      EXPECT_EQ(Real6ToDouble(e.bytes), e.value);
    }
  }
  // The nearest Real6 to 0.1 is within half a unit in the 40th bit.
  EXPECT_NEAR(Real6ToDouble(Examples[6].bytes), 0.1, 0.1 * std::ldexp(1.0, -40));
}

TEST(Real6, ExponentZeroIsZeroWhateverTheOtherBytes) {
  EXPECT_EQ(Real6ToDouble({0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), 0.0);
  EXPECT_EQ(Real6ToDouble({0, 1, 2, 3, 4, 0x80}), 0.0);
}

TEST(Real6, RangeEdges) {
  Real6 r{};
  // The largest value has exponent 255 - 129 = 126 and all 39 fraction bits set; the sign bit
  // alone makes it negative.
  ASSERT_TRUE(DoubleToReal6(platform::Real6Max, r));
  EXPECT_EQ(r, (Real6{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}));
  EXPECT_EQ(Real6ToDouble(r), platform::Real6Max);
  EXPECT_EQ(Real6ToDouble({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), -platform::Real6Max);

  // Exponent byte 1 is the smallest that is not zero, so this is 2^-128.
  ASSERT_TRUE(DoubleToReal6(platform::Real6Min, r));
  EXPECT_EQ(r, (Real6{0x01, 0, 0, 0, 0, 0}));

  // Rounding up past the largest value, or anything larger, is out of range.
  const Real6 untouched{1, 2, 3, 4, 5, 6};
  for (double v : {std::ldexp(2.0 - std::ldexp(1.0, -41), 126) * 1.0000000001, std::ldexp(1.0, 127), 1e300, -1e39,
                   HUGE_VAL, std::nan("")}) {
    r = untouched;
    // A refusal must leave the caller's bytes alone, hence the refill before each value.
    EXPECT_FALSE(DoubleToReal6(v, r)) << v;
    EXPECT_EQ(r, untouched);
  }
  // Below the smallest magnitude the value becomes 0.
  for (double v : {std::ldexp(1.0, -129), 1e-40, -1e-45}) {
    // Underflow counts as success, unlike overflow. Checking byte 0 is enough, since exponent 0
    // decodes to zero whatever follows.
    ASSERT_TRUE(DoubleToReal6(v, r));
    EXPECT_EQ(r[0], 0) << v;
  }
}

TEST(Real6, RoundsToNearestFortyBits) {
  Real6 r{};
  // 1 + 2^-40 lies halfway between 1 and 1 + 2^-39: ties go to even.
  ASSERT_TRUE(DoubleToReal6(1.0 + std::ldexp(1.0, -40), r));
  EXPECT_EQ(Real6ToDouble(r), 1.0);
  // 3 * 2^-41 is three quarters of the last unit, 2^-39, so it rounds up.
  ASSERT_TRUE(DoubleToReal6(1.0 + 3 * std::ldexp(1.0, -41), r));
  EXPECT_EQ(Real6ToDouble(r), 1.0 + std::ldexp(1.0, -39));
  // Rounding can carry into the exponent.
  ASSERT_TRUE(DoubleToReal6(2.0 - std::ldexp(1.0, -45), r));
  // The fraction is all ones and rounds up to 2.0: the fraction becomes 0 and the exponent byte
  // goes from 0x81 to 0x82.
  EXPECT_EQ(r, (Real6{0x82, 0, 0, 0, 0, 0}));
}

TEST(Real6, EveryDecodedValueEncodesBack) {
  std::uint32_t seed = 7;
  for (int i = 0; i < 20000; ++i) {
    Real6 r{};
    for (auto& b : r) {
      // A fixed seed and unsigned wrap-around give the same bytes on each run; the shift skips the
      // low bits, which repeat soonest in such a generator.
      seed = seed * 1103515245u + 12345u;
      b = static_cast<std::uint8_t>(seed >> 16);
    }
    // These all decode to 0, so their other bytes cannot come back.
    if (r[0] == 0) continue;
    Real6 back{};
    ASSERT_TRUE(DoubleToReal6(Real6ToDouble(r), back));
    EXPECT_EQ(back, r);
  }
}

}  // namespace
