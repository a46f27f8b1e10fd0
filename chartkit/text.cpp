// SPDX-License-Identifier: GPL-2.0-or-later
#include "chartkit/text.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "chartkit/kept_modes.h"
#include "chartkit/lines.h"
#include "chartkit/raster.h"
#include "chartkit/start.h"

namespace chartkit {

namespace {

constexpr char Escape = 27;
constexpr int CaptionBandRows = 10;  // taken from the top of a framed window

// Pixel coordinates handed to the line layer stay in its 16-bit range.
void Line(long x1, long y1, long x2, long y2) { DrawPixelLine(Limit16(x1), Limit16(y1), Limit16(x2), Limit16(y2)); }

// A line that includes its end point (the stepper leaves it out).
void Stroke(long x1, long y1, long x2, long y2) {
  Line(x1, y1, x2, y2);
  // A one-pixel step to the right draws (x2, y2) itself and leaves out x2 + 1. A stroke whose ends
  // coincide thus still shows one pixel.
  Line(x2, y2, x2 + 1, y2);
}

// A glyph takes three bytes, two rows to a byte, with the top rows in the last byte and even rows
// in the low half. Row 3 is the high half of byte 1. The caller must keep code at 32 or above,
// since smaller codes would index before the table.
int GlyphRow(int code, int row) {
  const std::uint8_t* g = &Kit.text.GlyphTable[3 * static_cast<std::size_t>(code - 32)];
  const std::uint8_t b = g[2 - row / 2];
  return row % 2 == 0 ? b & 0x0F : b >> 4;
}

// Marker symbol `number` of size s for a text of scale t at pen (x, y).
void DrawSymbol(int number, long x, long y, long s, long t) {
  switch (number) {
    case 1: {  // plus sign
      // The text scale t lowers the centre and the size s sets the arms. For s = 2 and t = 1 at
      // pen (10, 20) the centre is (12, 21), and the arms cover columns 10 to 14 and rows 19 to
      // 23.
      const long cx = x + s, cy = y + t;
      Stroke(cx - s, cy, cx + s, cy);
      Stroke(cx, cy - s, cx, cy + s);
      break;
    }
    case 2: {  // diagonal cross
      const long cx = x + s, cy = y + t;
      Stroke(cx - s, cy - s, cx + s, cy + s);
      Stroke(cx - s, cy + s, cx + s, cy - s);
      break;
    }
    case 3:  // square outline
      // The sides are 2s + 1 pixels long, from one row above the pen: for s = 2 that is rows y - 1
      // to y + 3. The filled square covers the same area.
      Stroke(x, y - 1, x + 2 * s, y - 1);
      Stroke(x + 2 * s, y - 1, x + 2 * s, y + 2 * s - 1);
      Stroke(x + 2 * s, y + 2 * s - 1, x, y + 2 * s - 1);
      Stroke(x, y + 2 * s - 1, x, y - 1);
      break;
    case 4:  // filled square
      for (long row = y - 1; row <= y + 2 * s - 1; ++row) Stroke(x, row, x + 2 * s, row);
      break;
    case 5: {  // diamond
      // For s = 2 the centre is 3 right of the pen and h is 3, so the left tip falls on the pen
      // column and the right tip on x + 6.
      const long cx = x + static_cast<long>(std::trunc(1.5 * static_cast<double>(s))), cy = y + s - 1, h = s + 1;
      Stroke(cx - h, cy, cx, cy - h);
      Stroke(cx, cy - h, cx + h, cy);
      Stroke(cx + h, cy, cx, cy + h);
      Stroke(cx, cy + h, cx - h, cy);
      break;
    }
    case 6: {  // three-armed star
      const long cx = x + s, cy = y + s - 1;
      Stroke(cx, cy, cx - s, cy - s);
      Stroke(cx, cy, cx + s, cy - s);
      Stroke(cx, cy, cx, cy + s);
      break;
    }
    case 7: {  // diagonal cross with a horizontal bar
      // The bar reaches 2s to each side, 4s in all, which is why PutText moves the pen further
      // after this symbol.
      const long cx = x + 2 * s, cy = y + s - 1;
      Stroke(cx - s, cy - s, cx + s, cy + s);
      Stroke(cx - s, cy + s, cx + s, cy - s);
      Stroke(cx - 2 * s, cy, cx + 2 * s, cy);
      break;
    }
    case 8: {  // circle: AspectFactor is the squared ratio of the radii
      const double cx = static_cast<double>(x + s), cy = static_cast<double>(y + s / 2);
      // With the default AspectFactor of 0.1936, s = 4 gives rx = 5 and ry = 2.2.
      const double rx = static_cast<double>(s + 1), ry = rx * std::sqrt(std::abs(Kit.text.AspectFactor));
      constexpr int Sides = 16;
      long px = std::lround(cx + rx), py = std::lround(cy);
      for (int i = 1; i <= Sides; ++i) {
        const double a = 2 * std::numbers::pi * i / Sides;
        const long nx = std::lround(cx + rx * std::cos(a)), ny = std::lround(cy - ry * std::sin(a));
        // Each chord starts at the rounded end of the one before, so no gaps open between them,
        // and the sixteenth ends on the starting point.
        Stroke(px, py, nx, ny);
        px = nx;
        py = ny;
      }
      break;
    }
    default: break;
  }
}

// Anything but a digit counts as 0. As a symbol number, 0 draws nothing.
int Digit(char c) { return c >= '0' && c <= '9' ? c - '0' : 0; }

}  // namespace

void DrawGlyph(int& pen_x, int& pen_y, std::uint8_t scale, char ch) {
  const int code = static_cast<unsigned char>(ch);
  const int s = scale;
  if (code >= 32 && code <= 126) {
    const int left = 8 * Kit.windows.ActiveView.first_column, right = 8 * Kit.windows.ActiveView.last_column + 7;
    const int top = Kit.windows.ActiveView.first_row, bottom = Kit.windows.ActiveView.last_row;
    for (int i = 0; i < 6; ++i) {
      const int bits = GlyphRow(code, i);
      for (int j = 0; j < 4; ++j) {
        if (!(bits & (8 >> j))) continue;
        // Each set bit becomes an s by s block, bit 3 being the leftmost. Glyph row 1 ends on pen
        // row pen_y at any scale: for s = 2 it covers pen_y - 1 and pen_y, and the top glyph row
        // lies above it.
        int x1 = pen_x + j * s, x2 = x1 + s - 1;
        int y1 = pen_y + 1 + (i - 2) * s, y2 = y1 + s - 1;
        if (Kit.windows.Clipping) {
          x1 = std::max(x1, left);
          x2 = std::min(x2, right);
          y1 = std::max(y1, top);
          y2 = std::min(y2, bottom);
        }
        // Applied even without Clipping, because PlotPixel does not test its range. A block wholly
        // outside ends with its first edge beyond its last, and the loops below do nothing.
        x1 = std::max(x1, 0);
        x2 = std::min(x2, RasterWidth - 1);
        y1 = std::max(y1, 0);
        y2 = std::min(y2, RasterHeight - 1);
        for (int row = y1; row <= y2; ++row)
          for (int col = x1; col <= x2; ++col)
            PlotPixel(static_cast<std::int16_t>(col), static_cast<std::int16_t>(row));
      }
    }
  }
  // Outside the test on purpose of spacing: a character with no glyph still takes up its six
  // columns times the scale.
  pen_x += 6 * s;
}

void PutText(std::int16_t x, std::int16_t y, std::int16_t scale, std::string_view text) {
  // The limit counts escape characters and their digits too, so a marker sequence can be cut in
  // the middle.
  text = text.substr(0, std::min<std::size_t>(text.size(), TextLength));
  KeptModes modes;
  modes.PixelMode(true);
  modes.LineStyle(0);
  const std::uint8_t s = static_cast<std::uint8_t>(scale);
  int pen_x = x, pen_y = y;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != Escape) {
      DrawGlyph(pen_x, pen_y, s, text[i]);
      continue;
    }
    if (i + 1 >= text.size()) break;  // a trailing escape ends the text
    const int number = Digit(text[++i]);
    int size = s;
    // For escape, "5@3A" the symbol is 5 and the size 3; the index ends on the "3", the pen moves
    // 3 x 3 + 3 = 12, and "A" is drawn next. Without "@" the text's scale is the size. An "@" that
    // ends the text is not taken as a size mark and is drawn as a glyph.
    if (i + 2 < text.size() && text[i + 1] == '@') {
      size = Digit(text[i + 2]);
      i += 2;
    }
    DrawSymbol(number, pen_x, pen_y, size, s);
    pen_x += 3 * size + (number == 5 ? size : number == 7 ? 2 * size : 0);
  }
}

// The active view places the starting point alone; the size of the letters does not follow the
// world's scale.
void PutTextAtWorld(Real x, Real y, std::int16_t scale, std::string_view text) {
  text = text.substr(0, std::min<std::size_t>(text.size(), TextLength));
  std::int16_t column, row;
  if (Kit.windows.PixelMode) {
    column = TruncPixel(x);
    row = TruncPixel(y);
  } else {
    column = WorldToPixelX(x);
    row = WorldToPixelY(y);
  }
  PutText(column, row, scale, text);
}

void FrameWindow() {
  KeptModes modes;  // nothing of the frame is clipped
  modes.PixelMode(true);
  modes.Clipping(false);
  const ViewRecord& view = Kit.windows.ActiveView;
  // Window columns are bytes of eight pixels, so columns 0 to 79 become pixels 0 to 639.
  const std::int16_t left = static_cast<std::int16_t>(8 * view.first_column);
  const std::int16_t right = static_cast<std::int16_t>(8 * view.last_column + 7);
  // Before any window is selected there is no record to read.
  const std::int16_t n = Kit.windows.ActiveWindow;
  WindowRecord* w = n >= 1 && n <= WindowCount ? &Kit.windows.WindowTable[n - 1] : nullptr;
  // More than ten rows of difference leaves the window at least two rows below the band. The width
  // test counts six pixels a character: columns 0 to 4 give 39 - 0 - 4 = 35, so five characters
  // (30) fit and six (36) do not.
  if (w && Kit.windows.Captions && !w->caption.empty() && w->last_row - w->first_row > CaptionBandRows &&
      6 * static_cast<int>(w->caption.size()) < right - left - 4) {
    DrawCaptionBand(left, right);
  } else {
    // The outline replaces the band, so a later framing must not hand ten rows back.
    if (w) w->band_drawn = false;
    DrawRectangle(left, view.first_row, right, view.last_row, false);
  }
}

// Expects Clipping to be off, as FrameWindow sets it: by the time the caption is drawn the active
// view already starts below the band, and DrawGlyph would clip the text away.
void DrawCaptionBand(std::int16_t left, std::int16_t right) {
  const std::int16_t n = Kit.windows.ActiveWindow;
  if (n < 1 || n > WindowCount) return;
  WindowRecord& w = Kit.windows.WindowTable[n - 1];
  const ViewRecord& view = Kit.windows.ActiveView;
  // Framing again first returns the ten rows taken last time; otherwise the window would shrink
  // with each call. A window of rows 20 to 100 becomes 30 to 100, is put back to 20, and becomes
  // 30 to 100 again.
  if (w.band_drawn) {
    ResizeWindow(n, view.first_column, static_cast<std::int16_t>(view.first_row - CaptionBandRows), view.last_column,
                 view.last_row);
    UseWindow(n);
  }
  // Copied because view refers to the live active view, whose first row changes at the next
  // UseWindow.
  const std::int16_t r1 = view.first_row, r2 = view.last_row;
  w.band_at_top = Kit.windows.CaptionAtTop;
  ResizeWindow(n, view.first_column, static_cast<std::int16_t>(r1 + CaptionBandRows), view.last_column, r2);
  UseWindow(n);
  for (int row = r1; row < r1 + CaptionBandRows; ++row) DrawSpan(left, right, static_cast<std::int16_t>(row));
  {
    // The caption and the band's ring in the inverse of the ink.
    KeptModes inverted;
    inverted.Ink(static_cast<std::uint8_t>(255 - Kit.raster.Ink));
    const std::string caption = w.caption;  // PutText must not see the record change under it
    const int length = static_cast<int>(caption.size());
    // Centres the text at six pixels a character: for edges 0 and 639 and ten characters it starts
    // at 2 + 579 / 2 = 291. The glyphs cover rows r1 + 2 to r1 + 7, inside the ten of the band.
    PutText(static_cast<std::int16_t>(left + 2 + (right - left - 6 * length) / 2), static_cast<std::int16_t>(r1 + 3), 1,
            caption);
    DrawRectangle(left, r1, right, r1 + CaptionBandRows - 1, false);
  }
  DrawRectangle(left, r1 + CaptionBandRows, right, r2, false);
  // Set last because ResizeWindow lowers it.
  w.band_drawn = true;
}

}  // namespace chartkit
