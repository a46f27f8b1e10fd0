// SPDX-License-Identifier: GPL-2.0-or-later
// The gain chart: axes, week and gain numbers, titles and the gain line,
// drawn through the graphics library on a freshly set mode.
#pragma once
#include <cstdint>

namespace gainplot {

struct ChartLayoutRecord {
  std::int16_t MaxX, MaxY;
  std::int16_t OriginX, OriginY;
  std::int16_t PlotWidth, PlotHeight;
  std::int16_t PixelsPerDay, PixelsPerUnit;
};

extern ChartLayoutRecord ChartLayout;

// Called once each, in this order.
void DrawFrame();
void DrawScales();
void DrawTitles();
// Shows the progress text, loads the gain series, puts the prompt in its
// place and draws the line. Ends the run with run-time error 205 or 207 when
// a point cannot be scaled.
void DrawGainCurve();

}  // namespace gainplot
