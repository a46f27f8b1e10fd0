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
  ChartLayout.OriginX = Scaled(ChartLayout.MaxX, 0.1);
  ChartLayout.OriginY = Scaled(ChartLayout.MaxY, 0.9);
  Line(ChartLayout.OriginX, ChartLayout.OriginY, ChartLayout.OriginX, 0);
  Line(ChartLayout.OriginX, ChartLayout.OriginY, ChartLayout.MaxX, ChartLayout.OriginY);
}

void DrawScales() {
  ChartLayoutRecord& c = ChartLayout;
  SetColor(3);
  c.PlotWidth = static_cast<std::int16_t>(c.MaxX - c.OriginX);
  c.PlotHeight = c.OriginY;
  c.PixelsPerDay = static_cast<std::int16_t>(std::trunc(c.PlotWidth / 280.0));
  c.PixelsPerUnit = static_cast<std::int16_t>(std::trunc(c.PlotHeight / 42.0));
  NumberStyle();
  for (int i = 0; i <= MaxDays; i += 2 * WeeksDays) {
    MoveTo(i * c.PixelsPerDay + c.OriginX, Scaled(c.MaxY, 0.91));
    OutText(std::to_string(i / WeeksDays));
  }
  NumberStyle();
  for (int i = 0; i <= 42; i += 2) {
    const int row = c.OriginY - i * c.PixelsPerUnit;
    if (i <= 9) MoveTo(Scaled(c.OriginX, 0.8), row);
    else MoveTo(Scaled(c.OriginX, 0.69), row);
    OutText(std::to_string(i));
  }
  SetColor(15);
}

void DrawTitles() {
  const ChartLayoutRecord& c = ChartLayout;
  SetColor(4);
  SetTextStyle(SansSerifFont, VertDir, 4);
  SetUserCharSize(1, 2, 1, 1);
  OutTextXY(Scaled(c.OriginX, 0.05), Scaled(c.OriginY, 0.25), "Weight Gain");
  SetTextStyle(SansSerifFont, HorizDir, 4);
  SetUserCharSize(1, 2, 1, 3);
  OutTextXY(Scaled(c.MaxX, 0.43), Scaled(c.OriginY, 1.06), "Week of Term");
  SetColor(15);
}

void DrawGainCurve() {
  const ChartLayoutRecord& c = ChartLayout;
  SetTextStyle(DefaultFont, HorizDir, 1);
  OutTextXY(Scaled(c.MaxX, 0.2), Scaled(c.MaxY, 0.1), "Preparing Graph, Please Wait");
  LoadGainSeries();
  SetViewPort(Scaled(c.MaxX, 0.15), Scaled(c.MaxY, 0.05), Scaled(c.MaxX, 0.8), Scaled(c.MaxY, 0.2), ClipOff);
  ClearViewPort();
  SetViewPort(0, 0, GetMaxX(), GetMaxY(), ClipOn);
  OutTextXY(Scaled(c.MaxX, 0.2), Scaled(c.MaxY, 0.1), "Press Space Bar To Continue");
  MoveTo(c.OriginX, c.OriginY);
  for (int d = 1; d <= PlotterSettings.DayCount; ++d) {
    if (GainSeries[d] == 0) continue;
    const std::int64_t row = std::int64_t{c.OriginY} - GainHeight(GainSeries[d]);
    // Rows beyond the 32-bit range lie far outside the screen either way.
    LineTo(d * c.PixelsPerDay + c.OriginX, static_cast<int>(std::clamp<std::int64_t>(row, INT32_MIN, INT32_MAX)));
  }
}

}  // namespace gainplot
