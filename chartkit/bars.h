// SPDX-License-Identifier: GPL-2.0-or-later
// Bar charts of a point array, spanning the active window edge to edge,
// optionally hatched with diagonal lines whose direction alternates.
#pragma once
#include <array>
#include <cstdint>

#include "chartkit/windows.h"

namespace chartkit {

struct PlotPoint {
  Real x;
  Real y;
};
// Rows 1 to 100 are elements 0 to 99.
constexpr int PlotRows = 100;
using PlotPoints = std::array<PlotPoint, PlotRows>;

// n < 0: bars stand on the row of world y 0 (base-line mode); n > 0: on the
// window's edge (foot mode), heights taken as absolute values. |n| bars
// from rows 1 to |n|, at most the array's 100. |n| < 2 reports (19, 4).
void BarChart(const PlotPoints& points, std::int16_t n, bool hatched, std::int16_t spacing);

// Which bars get one column more, so that the bars fill the width: an exact
// running fraction of remainder / count, first due at bar 1.
struct BarWidths {
  int remainder;
  int count;
  int accumulator;  // in units of 1 / count
};
BarWidths StartBarWidths(int remainder, int count);
// 1 when the next bar gets one extra column, else 0.
int NextExtraPixel(BarWidths& widths);

// Diagonal lines `spacing` rows apart over the rectangle, rising to the
// right for spacing > 0, falling for spacing < 0; in world units, or pixels
// while PixelMode.
void HatchArea(Real x1, Real y1, Real x2, Real y2, Real spacing);
// The lines, cut at the rectangle (pixels, borders included).
void HatchLines(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom, std::int32_t d);

}  // namespace chartkit
