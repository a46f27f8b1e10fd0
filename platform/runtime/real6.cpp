#include "real6.h"

#include <cmath>

namespace platform {

double Real6ToDouble(const Real6& r) {
  if (r[0] == 0) return 0.0;
  std::uint64_t fraction = 0;
  for (int i = 5; i >= 1; --i) fraction = (fraction << 8) | r[i];
  fraction &= (std::uint64_t{1} << 39) - 1;
  const double mantissa = 1.0 + std::ldexp(static_cast<double>(fraction), -39);
  const double v = std::ldexp(mantissa, r[0] - 129);
  return (r[5] & 0x80) ? -v : v;
}

bool DoubleToReal6(double v, Real6& out) {
  if (!std::isfinite(v)) return false;
  const bool negative = std::signbit(v);
  double a = std::fabs(v);
  Real6 r{};
  if (a != 0.0) {
    int exp = 0;
    const double m = std::frexp(a, &exp);  // a = m * 2^exp, 0.5 <= m < 1
    // 40 significant bits: the implicit 1 and 39 stored ones.
    double scaled = std::nearbyint(std::ldexp(m, 40));  // default mode rounds ties to even
    if (scaled >= std::ldexp(1.0, 40)) {
      scaled = std::ldexp(scaled, -1);
      ++exp;
    }
    const int biased = exp - 1 + 129;  // value = 1.f x 2^(exp-1)
    if (biased > 255) return false;
    if (biased >= 1) {
      const auto bits = static_cast<std::uint64_t>(scaled) & ((std::uint64_t{1} << 39) - 1);
      r[0] = static_cast<std::uint8_t>(biased);
      for (int i = 1; i <= 5; ++i) r[i] = static_cast<std::uint8_t>(bits >> (8 * (i - 1)));
      if (negative) r[5] |= 0x80;
    }
    // biased < 1: below the smallest magnitude, becomes 0.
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
