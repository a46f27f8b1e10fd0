// SPDX-License-Identifier: GPL-2.0-or-later
// The six-byte real works on the bits of doubles. Whatever the double, the
// result must be the nearest Real6, a tie going to the even neighbour.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "platform/runtime/real6.h"

namespace {

using platform::DoubleToReal6;
using platform::Real6;
using platform::Real6ToDouble;

TEST(Real6Rounding, TiesGoToTheEvenNeighbourBothWays) {
  const double ulp = std::ldexp(1.0, -39);
  struct Case {
    double v, want;
  };
  const Case cases[] = {
      {1.0 + ulp / 2, 1.0},                  // odd neighbour above: down
      {1.0 + ulp + ulp / 2, 1.0 + 2 * ulp},  // odd neighbour below: up
      {-(1.0 + ulp + ulp / 2), -(1.0 + 2 * ulp)},
      {std::ldexp(1.0 + 3 * ulp + ulp / 2, 100), std::ldexp(1.0 + 4 * ulp, 100)},
      {std::ldexp(1.0 + ulp / 2, -120), std::ldexp(1.0, -120)},
  };
  for (const Case& c : cases) {
    Real6 r{};
    ASSERT_TRUE(DoubleToReal6(c.v, r)) << c.v;
    EXPECT_EQ(Real6ToDouble(r), c.want) << std::hexfloat << c.v;
  }
}

TEST(Real6Rounding, EveryDoubleGoesToItsNearestRealSix) {
  std::uint64_t seed = 12345;
  auto next = [&] {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    return seed;
  };
  for (int i = 0; i < 50000; ++i) {
    // Significands of every kind, exponents across the whole Real6 range.
    const double m = 1.0 + static_cast<double>(next() >> 11) * 0x1p-53;
    const int e = static_cast<int>(next() % 250) - 125;
    const double v = std::ldexp(i % 2 ? -m : m, e);
    Real6 r{};
    ASSERT_TRUE(DoubleToReal6(v, r)) << std::hexfloat << v;
    const double got = Real6ToDouble(r);
    const double ulp = std::ldexp(1.0, std::ilogb(v) - 39);
    const double error = std::fabs(got - v);
    ASSERT_LE(error, ulp / 2) << std::hexfloat << v << " -> " << got;
    if (error == ulp / 2) {
      EXPECT_EQ(r[1] & 1, 0) << "a tie not to even: " << std::hexfloat << v;
    }
    EXPECT_EQ(std::signbit(got), std::signbit(v));
  }
}

}  // namespace
