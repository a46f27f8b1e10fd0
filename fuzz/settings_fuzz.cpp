// SPDX-License-Identifier: GPL-2.0-or-later
// The settings reader on any "gbw.cfg": it always completes, leaves only the
// codes it may leave, and every real it yields is a Real6 value.
#include <cmath>
#include <cstdint>

#include "fuzz/check.h"
#include "gainplot/records.h"
#include "gainplot/settings.h"
#include "platform/runtime/dosfile.h"
#include "platform/runtime/real6.h"

namespace dos = platform::dos;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  dos::MemoryFiles files;
  files["gbw.cfg"].assign(data, data + size);
  dos::UseMemoryFiles(&files);
  gainplot::ResetPlotterState();
  gainplot::ReadSettings();
  dos::UseMemoryFiles(nullptr);

  const auto& s = gainplot::PlotterSettings;
  const auto code = dos::PendingFileError;
  FUZZ_CHECK(code == 0 || code == dos::DosInvalidNumber);
  FUZZ_CHECK(std::isfinite(s.BaseWeight) && std::fabs(s.BaseWeight) <= platform::Real6Max);
  double rounded = 0;
  FUZZ_CHECK(platform::RoundToReal6(s.BaseWeight, rounded) && rounded == s.BaseWeight);
  // A pending code stops every later read: the day count can only be 0 then.
  if (code) FUZZ_CHECK(s.DayCount == 0);
  // Nothing past the first Ctrl-Z is seen: cutting the file there changes nothing.
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] != 26) continue;
    const auto whole = s;
    files["gbw.cfg"].assign(data, data + i);
    dos::UseMemoryFiles(&files);
    gainplot::ResetPlotterState();
    gainplot::ReadSettings();
    dos::UseMemoryFiles(nullptr);
    FUZZ_CHECK(dos::PendingFileError == code);
    FUZZ_CHECK(s.DriverNumber == whole.DriverNumber && s.DayCount == whole.DayCount);
    FUZZ_CHECK(s.BaseWeight == whole.BaseWeight || (std::isnan(s.BaseWeight) && std::isnan(whole.BaseWeight)));
    break;
  }
  return 0;
}
