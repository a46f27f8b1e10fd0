// The daily record file "evday.dat": 274-byte records, record d for day d,
// the day's weight in the first six bytes as a Real6.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/real6.h"

namespace gainplot {

constexpr int MaxDays = 280;
constexpr std::size_t RecordSize = 274;

struct DailyRecord {
  platform::Real6 DayWeight;
  std::uint8_t Other[268];  // the diary's own data, never read here
};
static_assert(sizeof(DailyRecord) == RecordSize);

// Starts zero-filled: a missing file gives weight 0 on every day.
extern DailyRecord RecordBuffer;
// Gain above the base weight per day, 0 = no point; entry 0 is always 0.
extern double GainSeries[MaxDays + 1];

// Reads "evday.dat" for days 1 to DayCount (lowered to 280 when larger).
// Ends the run with run-time error 205 when a gain leaves the Real6 range.
void LoadGainSeries();

// Back to the state of program start (zeroed settings, buffer and series,
// no pending file error).
void ResetPlotterState();

}  // namespace gainplot
