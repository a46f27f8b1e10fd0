// SPDX-License-Identifier: GPL-2.0-or-later
// The record reader with any settings and any "evday.dat".
// Input: byte 0 flags (bit 0: no "evday.dat"), bytes 1-6 the base weight as
// Real6, bytes 7-8 the day count (little-endian), the rest the record file.
// A weight whose gain leaves the Real6 range ends a real run with run-time
// error 205; such inputs are rejected here, since that ending exits.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "fuzz/check.h"
#include "fuzz/expected_gains.h"
#include "gainplot/records.h"
#include "gainplot/settings.h"
#include "platform/runtime/dosfile.h"
#include "platform/runtime/real6.h"

namespace dos = platform::dos;
using diary::RecordSize;

namespace {

constexpr std::size_t HeaderSize = 9;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < HeaderSize) return -1;
  const bool present = (data[0] & 1) == 0;
  platform::Real6 base6;
  std::memcpy(base6.data(), data + 1, 6);
  const double base = platform::Real6ToDouble(base6);
  const auto count = static_cast<std::int16_t>(data[7] | (data[8] << 8));
  const std::uint8_t* file = data + HeaderSize;
  const std::size_t file_size = size - HeaderSize;
  const int days = count > diary::MaxDays ? diary::MaxDays : count;

  static fuzzsupport::ExpectedGains expected;
  fuzzsupport::ExpectGains(file, file_size, present, base, days, expected);
  if (expected.overflow) return -1;

  dos::MemoryFiles files;
  if (present) files["evday.dat"].assign(file, file + file_size);
  dos::UseMemoryFiles(&files);
  gainplot::ResetPlotterState();
  gainplot::PlotterSettings.BaseWeight = base;
  gainplot::PlotterSettings.DayCount = count;
  gainplot::LoadGainSeries();
  dos::UseMemoryFiles(nullptr);

  FUZZ_CHECK(gainplot::PlotterSettings.DayCount == (count > diary::MaxDays ? diary::MaxDays : count));
  FUZZ_CHECK(gainplot::GainSeries[0] == 0);
  for (int d = 1; d <= days; ++d) {
    const double g = gainplot::GainSeries[d];
    FUZZ_CHECK(std::isfinite(g) && g >= 0);
    FUZZ_CHECK(g == expected.gain[d]);
  }
  const auto code = dos::PendingFileError;
  const bool short_read = days >= 1 && file_size < RecordSize * static_cast<std::size_t>(days + 1);
  if (!present) {
    FUZZ_CHECK(code == dos::DosFileNotOpen);  // the open fails, then every step finds it closed
  } else {
    FUZZ_CHECK(code == (short_read ? dos::DosShortRecord : 0));
  }
  return 0;
}
