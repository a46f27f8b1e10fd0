// SPDX-License-Identifier: GPL-2.0-or-later
#include "gainplot/gain_chart.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "gainplot/records.h"
#include "gainplot/settings.h"
#include "platform/graph/graph.h"
#include "platform/runtime/real6.h"
#include "platform/runtime/runerror.h"

namespace gainplot {

using namespace platform;

ChartLayoutRecord ChartLayout{};

namespace {

constexpr RunErrorSite ScaleSite{0x0001, 0x0002};
constexpr int WeeksDays = 7;
constexpr int GainUnits = 42;  // the gain axis runs from 0 to 42

// Colours of the 16-colour palette.
constexpr int ScaleColour = 3;   // cyan: the week and gain numbers
constexpr int TitleColour = 4;   // red: the two axis titles
constexpr int ChartColour = 15;  // white: axes, messages and the gain line

// The layout, as fractions of the screen's last column and row (MaxX, MaxY)
// or of the origin of the axes (OriginX, OriginY).
constexpr double OriginFractionX = 0.1;  // the vertical axis, of MaxX
constexpr double OriginFractionY = 0.9;  // the horizontal axis, of MaxY
constexpr double WeekNumbersY = 0.91;    // the week numbers' row, just under the axis, of MaxY
// The gain numbers end left of the vertical axis: one digit from 0.8 of
// OriginX, two digits further left, from 0.69.
constexpr double OneDigitGainX = 0.8, TwoDigitGainX = 0.69;
// "Weight Gain" runs up beside the gain numbers, from a quarter of OriginY.
constexpr double GainTitleX = 0.05, GainTitleY = 0.25;
// "Week of Term" under the week numbers, a little left of the middle: 0.43
// of MaxX across, 1.06 of OriginY down.
constexpr double WeekTitleX = 0.43, WeekTitleY = 1.06;
// The message line near the top, of MaxX and MaxY, and the area cleared
// under it when the preparing message gives way to the prompt.
constexpr double MessageX = 0.2, MessageY = 0.1;
constexpr double MessageAreaLeft = 0.15, MessageAreaTop = 0.05, MessageAreaRight = 0.8, MessageAreaBottom = 0.2;

// An integer times a factor, truncated toward zero (double precision).
std::int16_t Scaled(int value, double factor) { return static_cast<std::int16_t>(std::trunc(value * factor)); }

void NumberStyle() {
  SetTextStyle(GothicFont, HorizDir, 4);
  SetUserCharSize(1, 1, 1, 5);
}

// Height in pixels of a gain: the run ends when it cannot be a pixel row.
std::int32_t GainHeight(double gain) {
  double product = 0;
  if (!RoundToReal6(ChartLayout.PixelsPerUnit * gain, product)) RunError(RunErrorOverflow, ScaleSite);
  const double h = std::trunc(product);
  if (h >= 2147483648.0 || h < -2147483648.0) RunError(RunErrorRangeOverflow, ScaleSite);
  return static_cast<std::int32_t>(h);
}

}  // namespace

void DrawFrame() {
  ChartLayout.MaxX = static_cast<std::int16_t>(GetMaxX());
  ChartLayout.MaxY = static_cast<std::int16_t>(GetMaxY());
  ChartLayout.OriginX = Scaled(ChartLayout.MaxX, OriginFractionX);
  ChartLayout.OriginY = Scaled(ChartLayout.MaxY, OriginFractionY);
  Line(ChartLayout.OriginX, ChartLayout.OriginY, ChartLayout.OriginX, 0);
  Line(ChartLayout.OriginX, ChartLayout.OriginY, ChartLayout.MaxX, ChartLayout.OriginY);
}

void DrawScales() {
  ChartLayoutRecord& c = ChartLayout;
  SetColor(ScaleColour);
  c.PlotWidth = static_cast<std::int16_t>(c.MaxX - c.OriginX);
  c.PlotHeight = c.OriginY;
  c.PixelsPerDay = static_cast<std::int16_t>(std::trunc(c.PlotWidth / double(diary::MaxDays)));
  c.PixelsPerUnit = static_cast<std::int16_t>(std::trunc(c.PlotHeight / double(GainUnits)));
  NumberStyle();
  for (int i = 0; i <= diary::MaxDays; i += 2 * WeeksDays) {
    MoveTo(i * c.PixelsPerDay + c.OriginX, Scaled(c.MaxY, WeekNumbersY));
    OutText(std::to_string(i / WeeksDays));
  }
  NumberStyle();
  for (int i = 0; i <= GainUnits; i += 2) {
    const int row = c.OriginY - i * c.PixelsPerUnit;
    if (i <= 9) MoveTo(Scaled(c.OriginX, OneDigitGainX), row);
    else MoveTo(Scaled(c.OriginX, TwoDigitGainX), row);
    OutText(std::to_string(i));
  }
  SetColor(ChartColour);
}

void DrawTitles() {
  const ChartLayoutRecord& c = ChartLayout;
  SetColor(TitleColour);
  SetTextStyle(SansSerifFont, VertDir, 4);
  SetUserCharSize(1, 2, 1, 1);
  OutTextXY(Scaled(c.OriginX, GainTitleX), Scaled(c.OriginY, GainTitleY), "Weight Gain");
  SetTextStyle(SansSerifFont, HorizDir, 4);
  SetUserCharSize(1, 2, 1, 3);
  OutTextXY(Scaled(c.MaxX, WeekTitleX), Scaled(c.OriginY, WeekTitleY), "Week of Term");
  SetColor(ChartColour);
}

void DrawGainCurve() {
  const ChartLayoutRecord& c = ChartLayout;
  SetTextStyle(DefaultFont, HorizDir, 1);
  OutTextXY(Scaled(c.MaxX, MessageX), Scaled(c.MaxY, MessageY), "Preparing Graph, Please Wait");
  LoadGainSeries();
  SetViewPort(Scaled(c.MaxX, MessageAreaLeft), Scaled(c.MaxY, MessageAreaTop), Scaled(c.MaxX, MessageAreaRight),
              Scaled(c.MaxY, MessageAreaBottom), ClipOff);
  ClearViewPort();
  SetViewPort(0, 0, GetMaxX(), GetMaxY(), ClipOn);
  OutTextXY(Scaled(c.MaxX, MessageX), Scaled(c.MaxY, MessageY), "Press Space Bar To Continue");
  MoveTo(c.OriginX, c.OriginY);
  for (int d = 1; d <= PlotterSettings.DayCount; ++d) {
    if (GainSeries[d] == 0) continue;
    const std::int64_t row = std::int64_t{c.OriginY} - GainHeight(GainSeries[d]);
    // Rows beyond the 32-bit range lie far outside the screen either way.
    LineTo(d * c.PixelsPerDay + c.OriginX, static_cast<int>(std::clamp<std::int64_t>(row, INT32_MIN, INT32_MAX)));
  }
}

}  // namespace gainplot
