// SPDX-License-Identifier: GPL-2.0-or-later
// The daily weights of the run, read from "evday.dat" (format in
// diary_format.h), as gains above the base weight.
#pragma once

#include "diary/diary_format.h"

namespace gainplot {

// Starts zero-filled: a missing file gives weight 0 on every day.
extern diary::DailyRecord RecordBuffer;
// Gain above the base weight per day, 0 = no point; entry 0 is always 0.
extern double GainSeries[diary::MaxDays + 1];

// Reads "evday.dat" for days 1 to DayCount (lowered to 280 when larger).
// Ends the run with run-time error 205 when a gain leaves the Real6 range.
void LoadGainSeries();

// Back to the state of program start (zeroed settings, buffer and series,
// no pending file error).
void ResetPlotterState();

}  // namespace gainplot
