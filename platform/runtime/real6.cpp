// SPDX-License-Identifier: GPL-2.0-or-later
#include "real6.h"

#include <cmath>
#include <cstring>

namespace platform {

// Both directions work on the bits of an IEEE double: a Real6 is a double
// with a narrower exponent and 13 fewer fraction bits, so no scaling by
// powers of two (and no library call) is needed. The exponent biases
// differ by 1023 - 129 = 894.
namespace {

constexpr int BiasShift = 1023 - 129;
constexpr int DroppedBits = 52 - 39;
constexpr std::uint64_t FractionMask = (std::uint64_t{1} << 39) - 1;

std::uint64_t BitsOf(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

double FromBits(std::uint64_t bits) {
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

}  // namespace

double Real6ToDouble(const Real6& r) {
  if (r[0] == 0) return 0.0;
  std::uint64_t fraction = 0;
  for (int i = 5; i >= 1; --i) fraction = (fraction << 8) | r[i];
  fraction &= FractionMask;
  const std::uint64_t sign = (r[5] & 0x80) ? std::uint64_t{1} << 63 : 0;
  return FromBits(sign | (std::uint64_t{r[0]} + BiasShift) << 52 | fraction << DroppedBits);
}

bool DoubleToReal6(double v, Real6& out) {
  if (!std::isfinite(v)) return false;
  const std::uint64_t bits = BitsOf(v);
  const bool negative = bits >> 63;
  const int exponent = static_cast<int>(bits >> 52 & 0x7FF);
  Real6 r{};
  // Below the smallest normal double the value is far below the smallest
  // Real6 and becomes 0, as does 0 itself.
  if (exponent != 0) {
    // 53 significant bits rounded to 40, ties to even.
    std::uint64_t significand = (bits & ((std::uint64_t{1} << 52) - 1)) | std::uint64_t{1} << 52;
    const std::uint64_t dropped = significand & ((std::uint64_t{1} << DroppedBits) - 1);
    constexpr std::uint64_t Half = std::uint64_t{1} << (DroppedBits - 1);
    significand >>= DroppedBits;
    if (dropped > Half || (dropped == Half && (significand & 1))) ++significand;
    int biased = exponent - BiasShift;
    if (significand >> 40) {  // rounded up to the next power of two
      significand >>= 1;
      ++biased;
    }
    if (biased > 255) return false;
    if (biased >= 1) {
      const std::uint64_t fraction = significand & FractionMask;
      r[0] = static_cast<std::uint8_t>(biased);
      for (int i = 1; i <= 5; ++i) r[i] = static_cast<std::uint8_t>(fraction >> (8 * (i - 1)));
      if (negative) r[5] |= 0x80;
    }
  }
  out = r;
  return true;
}

bool RoundToReal6(double v, double& out) {
  Real6 r;
  if (!DoubleToReal6(v, r)) return false;
  out = Real6ToDouble(r);
  return true;
}

}  // namespace platform
