// SPDX-License-Identifier: GPL-2.0-or-later
// Real6: every six bytes decode to a number inside the format's range, and
// encoding that number gives the same six bytes back (exponent 0 is the one
// zero). Eight bytes are taken as a double instead: rounding to Real6 is
// nearest, idempotent and keeps the range.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "fuzz/check.h"
#include "platform/runtime/real6.h"

using platform::Real6;

namespace {

void CheckDecode(const Real6& r) {
  const double v = platform::Real6ToDouble(r);
  FUZZ_CHECK(std::isfinite(v));
  if (r[0] == 0) {
    FUZZ_CHECK(v == 0.0 && !std::signbit(v));
  } else {
    FUZZ_CHECK(std::fabs(v) >= platform::Real6Min && std::fabs(v) <= platform::Real6Max);
    FUZZ_CHECK(std::signbit(v) == ((r[5] & 0x80) != 0));
  }
  Real6 back{};
  back.fill(0xA5);
  FUZZ_CHECK(platform::DoubleToReal6(v, back));
  if (r[0] == 0) {
    FUZZ_CHECK(back == Real6{});
  } else {
    FUZZ_CHECK(back == r);
  }
  double rounded = 0;
  FUZZ_CHECK(platform::RoundToReal6(v, rounded) && rounded == v);
}

void CheckRound(double v) {
  Real6 r{};
  const Real6 untouched = {1, 2, 3, 4, 5, 6};
  Real6 out = untouched;
  const bool ok = platform::DoubleToReal6(v, out);
  if (!std::isfinite(v)) {
    FUZZ_CHECK(!ok && out == untouched);
    return;
  }
  if (!ok) {
    FUZZ_CHECK(out == untouched);
    FUZZ_CHECK(std::fabs(v) > platform::Real6Max);
    return;
  }
  r = out;
  const double w = platform::Real6ToDouble(r);
  FUZZ_CHECK(std::isfinite(w));
  FUZZ_CHECK(std::fabs(w) <= platform::Real6Max);
  if (w == 0) {
    FUZZ_CHECK(std::fabs(v) < platform::Real6Min);
  } else {
    FUZZ_CHECK(std::signbit(w) == std::signbit(v));
    // Nearest: within half a unit of the 40-bit significand.
    int exp = 0;
    std::frexp(w, &exp);
    FUZZ_CHECK(std::fabs(w - v) <= std::ldexp(1.0, exp - 41));
  }
  Real6 again{};
  FUZZ_CHECK(platform::DoubleToReal6(w, again) && again == r);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 6) {
    Real6 r;
    std::memcpy(r.data(), data, 6);
    CheckDecode(r);
  } else if (size == 8) {
    double v;
    std::memcpy(&v, data, 8);
    CheckRound(v);
  } else {
    for (std::size_t at = 0; at + 6 <= size; at += 6) {
      Real6 r;
      std::memcpy(r.data(), data + at, 6);
      CheckDecode(r);
    }
  }
  return 0;
}
