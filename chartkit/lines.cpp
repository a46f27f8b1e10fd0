// SPDX-License-Identifier: GPL-2.0-or-later
#include "chartkit/lines.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "chartkit/kept_modes.h"
#include "chartkit/raster.h"

namespace chartkit {

const std::array<std::uint8_t, 5> LineStyleTable{0xFF, 0x88, 0xF8, 0xE4, 0xEE};

namespace {

// The cut offset: quotient first, then the product, limited and truncated.
int CutOffset(int num, int den, int distance) {
  const Real t = Real(num) / Real(den) * Real(distance);
  return TruncPixel(t);
}

int SideCode(int v, int low, int high) { return v < low ? -1 : v > high ? 1 : 0; }

// A row of the rectangle in world units, cut to the view.
void ClippedRow(std::int16_t x1, std::int16_t x2, std::int16_t y) {
  std::int16_t a = x1, b = y, c = x2, d = y;
  if (ClipToView(a, b, c, d)) DrawRow(a, c, b);
}

// StepLine's walk for a solid line that stays on the raster: no pattern, no
// range test, and the row's address formed only when the row changes.
template <bool Light>
void StepSolid(int x, int y, int x2, int y2) {
  const int sx = x > x2 ? -1 : 1;
  const int sy = y > y2 ? -1 : 1;
  const int dx = std::abs(x2 - x);
  const int dy = std::abs(y2 - y);
  auto apply = [](std::uint8_t& byte, unsigned mask) {
    if (Light) byte |= static_cast<std::uint8_t>(mask);
    else byte &= static_cast<std::uint8_t>(~mask);
  };
  auto light = [&](std::uint8_t* row, int column) { apply(row[column >> 3], 0x80u >> (column & 7)); };
  if (dx == dy) {
    // A diagonal (hatching is made of them): the walk goes across, then
    // down, so each row gets its pixel and the next one across, written
    // together when they share a byte.
    for (int k = 0; k < dx; ++k, x += sx, y += sy) {
      std::uint8_t* row = Kit.raster.DrawTarget + RowOffset(static_cast<std::int16_t>(y));
      const int left = sx > 0 ? x : x - 1;
      if ((left & 7) != 7) {
        apply(row[left >> 3], 0xC0u >> (left & 7));
      } else {
        apply(row[left >> 3], 0x01);
        apply(row[(left >> 3) + 1], 0x80);
      }
    }
    return;
  }
  if (dx == 0) {
    // A column (bar and frame sides): the same bit of each row's byte, for
    // rows lo to hi in any order. An even row and the odd one below it lie
    // at the same place of the two banks.
    std::uint8_t* const column = Kit.raster.DrawTarget + (x >> 3);
    const unsigned mask = 0x80u >> (x & 7);
    int lo = sy > 0 ? y : y2 + 1;
    const int hi = sy > 0 ? y2 - 1 : y;
    auto at = [&](int row) { return column + RowOffset(static_cast<std::int16_t>(row)); };
    if (lo & 1) apply(*at(lo++), mask);
    for (; lo < hi; lo += 2) {
      std::uint8_t* const even = at(lo);
      apply(even[0], mask);
      apply(even[BankOffset], mask);
    }
    if (lo == hi) apply(*at(lo), mask);
    return;
  }
  int e = 0;
  std::uint8_t* row = Kit.raster.DrawTarget + RowOffset(static_cast<std::int16_t>(y));
  while (x != x2 || y != y2) {
    light(row, x);
    if (e < 0) {
      y += sy;
      row = Kit.raster.DrawTarget + RowOffset(static_cast<std::int16_t>(y));
      e += dx;
    } else {
      x += sx;
      e -= dy;
    }
  }
}

}  // namespace

void ChooseLineStyle(std::int16_t style) {
  std::uint16_t s = static_cast<std::uint16_t>(style);
  if (s > 5) s = static_cast<std::uint16_t>(256 + (s % 256));
  Kit.lines.LineStyle = static_cast<std::int16_t>(s);
  const std::uint8_t pattern = s < 5 ? LineStyleTable[s] : static_cast<std::uint8_t>(s & 0xFF);
  for (int i = 0; i < 8; ++i) Kit.lines.LinePattern[7 - i] = (pattern >> i) & 1;
  Kit.lines.PatternIndex = 7;
}

void StepLine(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
  // Solid with both ends on the raster: every candidate is on it too.
  if (Kit.lines.LineStyle == 0 && OnRaster(x1, y1) && OnRaster(x2, y2)) {
    if (Kit.raster.Ink == 255) StepSolid<true>(x1, y1, x2, y2);
    else StepSolid<false>(x1, y1, x2, y2);
    return;
  }
  int x = x1, y = y1;
  const int sx = x1 > x2 ? -1 : 1;
  const int sy = y1 > y2 ? -1 : 1;
  const int dx = std::abs(x2 - x1);
  const int dy = std::abs(y2 - y1);
  // A line that misses the raster has no pixel to draw: only the pattern
  // moves on, once for each of its dx + dy candidates.
  if (std::max(x1, x2) < 0 || std::min(x1, x2) >= RasterWidth || std::max(y1, y2) < 0 ||
      std::min(y1, y2) >= RasterHeight) {
    if (Kit.lines.LineStyle != 0)
      Kit.lines.PatternIndex = static_cast<std::uint8_t>((Kit.lines.PatternIndex + dx + dy) & 7);
    return;
  }
  int e = dx == 0 ? -1 : 0;
  while (x != x2 || y != y2) {
    bool draw = true;
    if (Kit.lines.LineStyle != 0) {
      Kit.lines.PatternIndex = static_cast<std::uint8_t>((Kit.lines.PatternIndex + 1) & 7);
      draw = Kit.lines.LinePattern[Kit.lines.PatternIndex];
    }
    // Candidates off the raster are skipped; PlotPixel has no range test.
    if (draw && OnRaster(x, y)) PlotPixel(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y));
    if (e < 0) {
      y += sy;
      e += dx;
    } else {
      x += sx;
      e -= dy;
    }
  }
}

bool ClipToView(std::int16_t& x1, std::int16_t& y1, std::int16_t& x2, std::int16_t& y2) {
  if (!Kit.windows.Clipping) return true;
  const ViewRecord& view = Kit.windows.ActiveView;
  const int left = Kit.windows.ViewInPixels ? view.first_column : 8 * view.first_column;
  const int right = Kit.windows.ViewInPixels ? view.last_column : 8 * view.last_column + 7;
  const int top = view.first_row;
  const int bottom = view.last_row;
  const int cx1 = SideCode(x1, left, right), cx2 = SideCode(x2, left, right);
  int cy1 = SideCode(y1, top, bottom), cy2 = SideCode(y2, top, bottom);
  if (cx1 == 0 && cx2 == 0 && cy1 == 0 && cy2 == 0) return true;

  if (x1 != x2) {
    if (cx1 != 0) {
      const int e = cx1 < 0 ? left : right;
      if (y1 != y2) y1 = Wrap16(y1 + CutOffset(y2 - y1, x2 - x1, e - x1));
      x1 = static_cast<std::int16_t>(e);
    }
    if (cx2 != 0 && x1 != x2) {
      const int e = cx2 < 0 ? left : right;
      if (y1 != y2) y2 = Wrap16(y1 + CutOffset(y2 - y1, x2 - x1, e - x1));
      x2 = static_cast<std::int16_t>(e);
    }
    cy1 = SideCode(y1, top, bottom);
    cy2 = SideCode(y2, top, bottom);
  }
  if (y1 != y2) {
    if (cy1 != 0) {
      const int e = cy1 < 0 ? top : bottom;
      if (x1 != x2) x1 = Wrap16(x1 + CutOffset(x2 - x1, y2 - y1, e - y1));
      y1 = static_cast<std::int16_t>(e);
    }
    if (cy2 != 0) {
      const int e = cy2 < 0 ? top : bottom;
      if (x1 != x2 && y1 != y2) x2 = Wrap16(x1 + CutOffset(x2 - x1, y2 - y1, e - y1));
      y2 = static_cast<std::int16_t>(e);
    }
  }
  return SideCode(y1, top, bottom) == 0 && SideCode(y2, top, bottom) == 0 && SideCode(x1, left, right) == 0 &&
         SideCode(x2, left, right) == 0;
}

void DrawSegment(Real x1, Real y1, Real x2, Real y2) {
  if (Kit.windows.PixelMode) {
    StepLine(TruncPixel(x1), TruncPixel(y1), TruncPixel(x2), TruncPixel(y2));
    return;
  }
  std::int16_t a = WorldToPixelX(x1), b = WorldToPixelY(y1), c = WorldToPixelX(x2), d = WorldToPixelY(y2);
  if (ClipToView(a, b, c, d)) StepLine(a, b, c, d);
}

void DrawPixelLine(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
  std::int16_t a = x1, b = y1, c = x2, d = y2;
  if (!ClipToView(a, b, c, d)) return;
  KeptModes modes;
  modes.PixelMode(true);
  DrawSegment(a, b, c, d);
}

void DrawRow(std::int16_t x1, std::int16_t x2, std::int16_t y) {
  if (Kit.lines.LineStyle == 0) DrawSpan(x1, x2, y);
  else StepLine(x1, y, x2, y);
}

void DrawRectangle(Real x1, Real y1, Real x2, Real y2, bool filled) {
  if (Kit.windows.PixelMode) {
    const std::int16_t px1 = TruncPixel(x1), py1 = TruncPixel(y1), px2 = TruncPixel(x2), py2 = TruncPixel(y2);
    if (filled) {
      for (int y = py1; y <= py2; ++y) DrawRow(px1, px2, static_cast<std::int16_t>(y));
      return;
    }
    DrawRow(px1, px2, py1);
    StepLine(px2, py1, px2, py2);
    DrawRow(px1, px2, py2);
    StepLine(px1, py2, px1, py1);
    return;
  }
  const std::int16_t px1 = WorldToPixelX(x1), py1 = WorldToPixelY(y1);
  const std::int16_t px2 = WorldToPixelX(x2), py2 = WorldToPixelY(y2);
  KeptModes modes;
  modes.PixelMode(true);
  if (filled) {
    for (int y = py1; y <= py2; ++y) ClippedRow(px1, px2, static_cast<std::int16_t>(y));
  } else {
    ClippedRow(px1, px2, py1);
    DrawPixelLine(px2, py1, px2, py2);
    ClippedRow(px1, px2, py2);
    DrawPixelLine(px1, py2, px1, py1);
  }
}

}  // namespace chartkit
