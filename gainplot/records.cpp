// SPDX-License-Identifier: GPL-2.0-or-later
#include "gainplot/records.h"

#include <cstring>

#include "gainplot/settings.h"
#include "platform/runtime/dosfile.h"
#include "platform/runtime/runerror.h"

namespace gainplot {

using platform::dos::PendingFileError;
namespace dos = platform::dos;

diary::DailyRecord RecordBuffer{};
double GainSeries[diary::MaxDays + 1]{};

namespace {

constexpr platform::RunErrorSite GainSite{0x0001, 0x0001};

// Bytes that arrive replace the first bytes of the buffer. A record cut
// inside its weight leaves the buffer alone.
void ReadRecord(dos::File& file) {
  diary::DailyRecord incoming;
  std::size_t delivered = 0;
  const int err = dos::Read(file, &incoming, diary::RecordSize, delivered);
  if (err) {
    PendingFileError = static_cast<std::uint16_t>(err);
    return;
  }
  // A day that brings no usable weight keeps the previous day's record, so its gain repeats that
  // day's.
  if (diary::HoldsWeight(delivered)) std::memcpy(&RecordBuffer, &incoming, delivered);
  if (delivered < diary::RecordSize) PendingFileError = dos::DosShortRecord;
}

double GainOf(double weight) {
  double gain = 0;
  // Rounding comes before the clamp, so a difference too large for Real6 ends the run even when it
  // is negative. Base 60 and weight 58.5 give -1.5, returned as 0.
  if (!platform::RoundToReal6(weight - PlotterSettings.BaseWeight, gain))
    platform::RunError(platform::RunErrorOverflow, GainSite);
  return gain > 0 ? gain : 0;
}

}  // namespace

void LoadGainSeries() {
  dos::File file;
  const int opened = dos::Open(file, "evday.dat");
  if (opened) PendingFileError = static_cast<std::uint16_t>(opened);
  GainSeries[0] = 0;
  // The lowered count is stored back because DrawGainCurve loops to the same DayCount over
  // GainSeries. Zero or a negative count reads nothing.
  if (PlotterSettings.DayCount > diary::MaxDays) PlotterSettings.DayCount = diary::MaxDays;
  for (int d = 1; d <= PlotterSettings.DayCount; ++d) {
    // Each day seeks to its own offset, so a short read does not shift the days after it.
    const int err = dos::Seek(file, diary::RecordOffset(d));
    if (err) PendingFileError = static_cast<std::uint16_t>(err);
    if (!file.open) PendingFileError = dos::DosFileNotOpen;
    else ReadRecord(file);
    GainSeries[d] = GainOf(platform::Real6ToDouble(RecordBuffer.DayWeight));
  }
  // Closing a file that never opened also fails, so a missing file leaves this code even with no
  // days to read.
  if (dos::Close(file)) PendingFileError = dos::DosFileNotOpen;
}

void ResetPlotterState() {
  PlotterSettings = {};
  RecordBuffer = {};
  for (double& gain : GainSeries) gain = 0;
  PendingFileError = 0;
}

}  // namespace gainplot
