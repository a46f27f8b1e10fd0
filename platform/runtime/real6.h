// SPDX-License-Identifier: GPL-2.0-or-later
// The six-byte real of the old run time: exponent byte (bias 129, 0 = zero),
// 39 fraction bits below an implicit 1, sign in the top bit of the last byte.
#pragma once
#include <array>
#include <cstdint>

namespace platform {

using Real6 = std::array<std::uint8_t, 6>;

// Largest magnitude, (2 - 2^-39) x 2^126, and smallest, 2^-128.
constexpr double Real6Max = 0x1.FFFFFFFFFEp+126;
constexpr double Real6Min = 0x1p-128;

// Every pattern is a number; the conversion is exact.
double Real6ToDouble(const Real6& r);

// Rounds to the nearest Real6 (ties to even). Magnitudes below the smallest
// value become 0. Returns false, leaving `out` alone, when the rounded
// magnitude exceeds Real6Max (or v is not finite).
bool DoubleToReal6(double v, Real6& out);

// v rounded to Real6 precision; false when out of range.
bool RoundToReal6(double v, double& out);

}  // namespace platform
