#include "chartkit/bars.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "chartkit/errors.h"
#include "chartkit/lines.h"
#include "chartkit/raster.h"

namespace chartkit {

namespace {

constexpr std::int16_t ProcBarChart = 19;
constexpr std::int16_t ErrorTooFewPoints = 4;

// A real as a pixel coordinate: limited to -32767..32767, truncated.
std::int16_t T(Real v) {
  if (std::isnan(v)) return 0;
  return static_cast<std::int16_t>(std::trunc(std::clamp(v, Real(-32767), Real(32767))));
}

// Rows of a hatch line beyond the 16-bit range stay beyond it.
std::int16_t Limit16(std::int64_t v) { return static_cast<std::int16_t>(std::clamp<std::int64_t>(v, -32767, 32767)); }

std::int16_t Wrap16(std::int64_t v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(v)); }

}  // namespace

BarWidths StartBarWidths(int remainder, int count) { return {remainder, count, -remainder}; }

int NextExtraPixel(BarWidths& widths) {
  // With no remainder every bar has the same width; widening one would push
  // the last bar past the window's right edge.
  if (widths.remainder == 0) return 0;
  widths.accumulator += widths.remainder;
  if (widths.accumulator < 0) return 0;
  widths.accumulator -= widths.count;
  return 1;
}

void BarChart(const PlotPoints& points, std::int16_t n, bool hatched, std::int16_t spacing) {
  if (std::abs(int{n}) < 2) return ReportKitError(ProcBarChart, ErrorTooFewPoints);
  const std::int16_t kept_style = LineStyle;
  const bool kept_pixel_mode = PixelMode;
  ChooseLineStyle(0);
  PixelMode = true;
  const bool base_line_mode = n < 0;
  // The array has 100 rows: more bars than that are drawn as 100.
  const int count = std::min(std::abs(int{n}), PlotRows);
  const int c1 = ActiveView.first_column, c2 = ActiveView.last_column;
  const int r1 = ActiveView.first_row, r2 = ActiveView.last_row;
  const int width = 8 * (c2 - c1) + 7;
  const int bar_width = width / count;
  BarWidths widths = StartBarWidths(width - bar_width * count, count);
  int x = 8 * c1;
  const std::int16_t base = T(r1 + r2 - ActiveView.offset_y);
  if (base_line_mode) DrawSpan(Wrap16(x), Wrap16(8 * c2 + 7), base);
  const int foot = ActiveView.scale_y > 0 ? r2 : r1;
  for (int k = 1; k <= count; ++k) {
    const int nx = x + bar_width + NextExtraPixel(widths);
    Real v = points[k - 1].y;
    if (!base_line_mode) v = std::abs(v);
    const std::int16_t top = Wrap16(r1 + r2 - T(v * ActiveView.scale_y + ActiveView.offset_y));
    const int f = base_line_mode ? base : foot;
    DrawSegment(x, f, x, top);
    DrawSpan(Wrap16(x), Wrap16(nx), top);
    DrawSegment(nx, f, nx, top);
    if (hatched) {
      const Real d = k % 2 == 1 ? spacing : -Real(spacing);
      if (!base_line_mode)
        HatchArea(x, top, nx, foot, d);
      else if (base < top)
        HatchArea(x, base, nx, top, d);
      else
        HatchArea(x, top, nx, base, d);
    }
    x = nx;
  }
  PixelMode = kept_pixel_mode;
  ChooseLineStyle(kept_style);
}

void HatchArea(Real x1, Real y1, Real x2, Real y2, Real spacing) {
  if (PixelMode) return HatchLines(T(x1), T(y1), T(x2), T(y2), T(spacing));
  PixelMode = true;
  std::int16_t left = WorldToPixelX(x1), top = WorldToPixelY(y1);
  std::int16_t right = WorldToPixelX(x2), bottom = WorldToPixelY(y2);
  if (Clipping) {
    // Columns and rows outside the window go onto its nearer edge; a
    // rectangle without width or height stays as it is and shows nothing.
    const int wl = 8 * ActiveView.first_column, wr = 8 * ActiveView.last_column + 7;
    const int wt = ActiveView.first_row, wb = ActiveView.last_row;
    if (left != right) {
      left = static_cast<std::int16_t>(std::clamp<int>(left, wl, wr));
      right = static_cast<std::int16_t>(std::clamp<int>(right, wl, wr));
    }
    if (top != bottom) {
      top = static_cast<std::int16_t>(std::clamp<int>(top, wt, wb));
      bottom = static_cast<std::int16_t>(std::clamp<int>(bottom, wt, wb));
    }
  }
  HatchLines(left, top, right, bottom, T(spacing));
  PixelMode = false;
}

void HatchLines(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom, std::int32_t d) {
  if (d == 0) return;
  ViewInPixels = true;
  const bool kept_pixel_mode = PixelMode, kept_clipping = Clipping;
  PixelMode = true;
  Clipping = true;
  const ViewRecord kept_view = ActiveView;
  ActiveView.first_column = left;
  ActiveView.last_column = right;
  ActiveView.first_row = top;
  ActiveView.last_row = bottom;
  // 64 bits: with the widest rectangles and spacings nothing overflows.
  std::int64_t step = d;
  const std::int64_t w = right - left;
  std::int64_t s1 = top + step, s2 = top - w + step;
  if (step < 0) {
    step = -step;
    std::swap(s1, s2);
  }
  const std::int64_t count = (bottom - top + 2 * w) / step;
  for (std::int64_t i = 1; i <= count - 1; ++i) {
    std::int16_t x1 = left, y1 = Limit16(s1), x2 = right, y2 = Limit16(s2);
    // In pixel mode DrawSegment steps the pixel line as it is: call the
    // stepper directly, without the round trip through reals.
    if (ClipToView(x1, y1, x2, y2)) StepLine(x1, y1, x2, y2);
    s1 += step;
    s2 += step;
  }
  Clipping = kept_clipping;
  ActiveView.first_column = kept_view.first_column;
  ActiveView.last_column = kept_view.last_column;
  ActiveView.first_row = kept_view.first_row;
  ActiveView.last_row = kept_view.last_row;
  ViewInPixels = false;
  PixelMode = kept_pixel_mode;
}

}  // namespace chartkit
