// SPDX-License-Identifier: GPL-2.0-or-later
// The gains a record file must give, worked out apart from the reader: day d
// takes the weight of record d when at least its six weight bytes are there,
// else the last weight seen (0 before any).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "gainplot/records.h"
#include "platform/runtime/real6.h"

namespace fuzzsupport {

struct ExpectedGains {
  double gain[diary::MaxDays + 1];
  bool overflow;  // a gain leaves the Real6 range: the run ends with error 205
};

inline void ExpectGains(const std::uint8_t* file, std::size_t size, bool present, double base, int days,
                        ExpectedGains& e) {
  double weight = 0;
  e.overflow = false;
  e.gain[0] = 0;
  for (int d = 1; d <= days; ++d) {
    const std::size_t at = diary::RecordSize * static_cast<std::size_t>(d);
    if (present && at < size && size - at >= 6) {
      platform::Real6 r;
      std::memcpy(r.data(), file + at, 6);
      weight = platform::Real6ToDouble(r);
    }
    double g = 0;
    if (!platform::RoundToReal6(weight - base, g)) {
      e.overflow = true;
      return;
    }
    e.gain[d] = g > 0 ? g : 0;
  }
}

}  // namespace fuzzsupport
