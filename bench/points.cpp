// SPDX-License-Identifier: GPL-2.0-or-later
// Writes the points gainplot draws for the term in the current folder, one
// "day gain" line per day that has a gain, read with gainplot's own readers,
// so that other plotters can be timed on exactly the same data.
#include <cstdio>

#include "gainplot/records.h"
#include "gainplot/settings.h"

int main() {
  gainplot::ReadSettings();
  gainplot::LoadGainSeries();
  for (int d = 1; d <= gainplot::PlotterSettings.DayCount; ++d)
    if (gainplot::GainSeries[d] != 0) std::printf("%d %.6f\n", d, gainplot::GainSeries[d]);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
