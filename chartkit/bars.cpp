// SPDX-License-Identifier: GPL-2.0-or-later
#include "chartkit/bars.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "chartkit/errors.h"
#include "chartkit/kept_modes.h"
#include "chartkit/lines.h"
#include "chartkit/raster.h"

namespace chartkit {

namespace {

constexpr std::int16_t ProcBarChart = 19;
constexpr std::int16_t ErrorTooFewPoints = 4;

// T(v) of the bar chart's rules is TruncPixel: limited to -32767..32767,
// then truncated.
constexpr auto T = TruncPixel;

// Hatch lines have slope exactly 1 or -1, so the clip cuts them exactly in
// whole numbers: within these bounds no end, cut or distance to an edge
// reaches the 16-bit limits, and the lines' pixels can be worked out
// directly, row by row.
constexpr int DirectLow = -4096, DirectHigh = 4095;

bool DirectlyHatched(int left, int top, int right, int bottom) {
  auto within = [](int v) { return v >= DirectLow && v <= DirectHigh; };
  return Kit.lines.LineStyle == 0 && left <= right && top <= bottom && within(left) && within(right) && within(top) &&
         within(bottom);
}

template <bool Light>
void Apply(std::uint8_t& byte, unsigned mask) {
  if (Light) byte |= static_cast<std::uint8_t>(mask);
  else byte &= static_cast<std::uint8_t>(~mask);
}

// A row is handled in words of 64 columns, the top bit the leftmost column
// (the raster's order, byte by byte). Columns lo to hi of the word at `word`:
std::uint64_t Columns(int word, int lo, int hi) {
  lo = std::max(lo, word) - word;
  hi = std::min(hi, word + 63) - word;
  if (lo > hi) return 0;
  return (~std::uint64_t{0} >> lo) & (~std::uint64_t{0} << (63 - hi));
}

// The columns word + t with t = r modulo D, from `every`, a bit every D
// columns from the top one.
std::uint64_t Every(std::uint64_t every, int r) { return r < 64 ? every >> r : 0; }

// Bytes first to last of a row from the word at `word` (a multiple of 8),
// all within the word and within bytes 0 to 79. A byte without a bit of the
// hatch is stored unchanged.
template <bool Light>
void StoreWord(std::uint8_t* row, int word, int first, int last, std::uint64_t bits) {
  int shift = 56 - 8 * (first - (word >> 3));
  for (int j = first; j <= last; ++j, shift -= 8) Apply<Light>(row[j], static_cast<unsigned>(bits >> shift) & 0xFF);
}

// Every other row of a hatch whose pixels all lie in the one 64-column word
// at column `base`, for a spacing of at most 64. Columns are counted from
// base. No pair starts left of base, so none is cut by the word's edge.
struct NarrowHatch {
  int first_row, last_row;  // rows first_row, first_row + 2, ... up to last_row
  // On the first row the pairs of the lines start at column `start` and every
  // `spacing` columns after it, up to start + span; `residue` is start
  // modulo spacing. Two rows on, start moves by start_step and residue by
  // residue_step (modulo spacing).
  int start, residue;
  int start_step, residue_step;
  int spacing, span;
  int low, high;                 // the columns a pair may start at (the rectangle, the raster)
  const std::uint64_t* pattern;  // pattern[r]: every column of residue r
  // The bytes of a row that hold the hatch: `byte_count` of them from
  // `bytes` (offset by RowOffset), the first at bit `first_shift` of the word.
  std::uint8_t* bytes;
  int byte_count, first_shift;
};

template <bool Light>
void HatchNarrow(const NarrowHatch& h) {
  int start = h.start, r = h.residue;
  for (int y = h.first_row; y <= h.last_row; y += 2, start += h.start_step) {
    const int from = std::max(h.low, start), to = std::min(h.high, start + h.span);
    if (from <= to) {
      const std::uint64_t pairs = h.pattern[r] & (~std::uint64_t{0} >> from) & (~std::uint64_t{0} << (63 - to));
      const std::uint64_t bits = pairs | pairs >> 1;
      std::uint8_t* const p = h.bytes + RowOffset(static_cast<std::int16_t>(y));
      for (int j = 0, shift = h.first_shift; j < h.byte_count; ++j, shift -= 8)
        Apply<Light>(p[j], static_cast<unsigned>(bits >> shift) & 0xFF);
    }
    r = r + h.residue_step >= h.spacing ? r + h.residue_step - h.spacing : r + h.residue_step;
  }
}

// The lines, row by row, as the clip cuts them and the stepper draws them.
// Rising (d > 0): line i lies on x + y = c = left + top + i * D; the cut
// keeps columns max(left, c - bottom) to min(right, c - top), and the
// stepper lights, on each row y from top + 1 to bottom, the pair of columns
// x and x + 1 with x = c - y, for x from left to right - 1 (the end pixel
// is left out). Falling (d < 0): line i lies on
// x = y - top + right - (i - 2) * D, with pairs on rows top to bottom - 1.
// On a row the left columns of the pairs of lines 1 to n are thus xs,
// xs + D, ..., xs + (n - 1) * D, within left..right - 1, where xs moves one
// column left (rising) or right (falling) from row to row. A pair with x
// outside -1..639 has no pixel on the raster, nor has column -1 or 640.
// Each pixel gets the ink on its own, so the order of the rows is free.
template <bool Light>
void HatchRows(int left, int top, int right, int bottom, std::int64_t d) {
  // Every pixel of a line lies in the rectangle: one off the raster has none.
  if (right < 0 || left >= RasterWidth || bottom < 0 || top >= RasterHeight) return;
  const int w = right - left;
  const bool rising = d > 0;
  const std::int64_t step = rising ? d : -d;
  const std::int64_t lines = (bottom - top + 2 * w) / step - 1;
  if (lines < 1) return;
  // With a line to draw, n * D stays below bottom - top + 2 * w: ints.
  const int D = static_cast<int>(step), n = static_cast<int>(lines);
  const int w0 = std::max(left, -1), w1 = std::min(right - 1, RasterWidth - 1);
  const int first = std::max(rising ? top + 1 : top, 0);
  const int last = std::min(rising ? bottom : bottom - 1, RasterHeight - 1);
  if (first > last || w0 > w1) return;
  // Words from the byte of column w0 on; residues of columns counted from it.
  const int base = (w0 >> 3) * 8;
  const int lit_first = std::max(left, 0), lit_last = std::min(right, RasterWidth - 1);
  const int byte_first = lit_first >> 3, byte_last = lit_last >> 3;
  // A rectangle as narrow as a bar has every pixel in the one word at base.
  const bool one_word = lit_last - base < 64 && D <= 64;
  std::uint64_t every = 0;
  for (int t = 0; t < 64; t += D) every |= std::uint64_t{1} << (63 - t);
  const int wrap = 64 % D;
  const int xs_first = rising ? left + D - (first - top) : right + (first - top) + D - (n - 1) * D;
  const int r_first = ((xs_first - base) % D + D) % D;
  // xs and its residue move one column a row, in the line's direction.
  const int sx = rising ? -1 : 1;
  const int shift2 = ((2 * sx) % D + D) % D;  // residue change over two rows
  std::uint8_t* const target = Kit.raster.DrawTarget;
  std::uint64_t pattern[64];
  if (one_word)
    for (int k = 0; k < D; ++k) pattern[k] = every >> k;
  // Even rows, then odd ones, each bank in order of its addresses; the
  // order is free, as each pixel takes the ink on its own.
  for (int parity = 0; parity < 2; ++parity) {
    int xs = xs_first + parity * sx;
    int r = ((r_first + parity * sx) % D + D) % D;
    if (one_word) {
      NarrowHatch hatch;
      hatch.first_row = first + parity;
      hatch.last_row = last;
      hatch.start = xs - base;
      hatch.residue = r;
      hatch.start_step = 2 * sx;
      hatch.residue_step = shift2;
      hatch.spacing = D;
      hatch.span = (n - 1) * D;
      hatch.low = w0 - base;
      hatch.high = w1 - base;
      hatch.pattern = pattern;
      hatch.bytes = target + byte_first;
      hatch.byte_count = byte_last - byte_first + 1;
      hatch.first_shift = 56 - 8 * (byte_first - (base >> 3));
      HatchNarrow<Light>(hatch);
      continue;
    }
    for (int y = first + parity; y <= last; y += 2) {
      const int a = std::max(w0, xs), b = std::min(w1, xs + (n - 1) * D);
      std::uint8_t* const row = target + RowOffset(static_cast<std::int16_t>(y));
      if (a <= b) {
        int r0 = r, r1 = r + 1 == D ? 0 : r + 1;
        for (int word = base; word <= lit_last; word += 64) {
          const std::uint64_t bits =
              (Every(every, r0) & Columns(word, a, b)) | (Every(every, r1) & Columns(word, a + 1, b + 1));
          StoreWord<Light>(row, word, std::max(lit_first, word) >> 3, std::min(lit_last, word + 63) >> 3, bits);
          r0 = r0 >= wrap ? r0 - wrap : r0 - wrap + D;
          r1 = r1 >= wrap ? r1 - wrap : r1 - wrap + D;
        }
      }
      xs += 2 * sx;
      r += shift2;
      if (r >= D) r -= D;
    }
  }
}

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
  KeptModes modes;
  modes.LineStyle(0);
  modes.PixelMode(true);
  const ViewRecord& view = Kit.windows.ActiveView;
  const bool base_line_mode = n < 0;
  // The array has 100 rows: more bars than that are drawn as 100.
  const int count = std::min(std::abs(int{n}), PlotRows);
  const int c1 = view.first_column, c2 = view.last_column;
  const int r1 = view.first_row, r2 = view.last_row;
  const int width = 8 * (c2 - c1) + 7;
  const int bar_width = width / count;
  BarWidths widths = StartBarWidths(width - bar_width * count, count);
  int x = 8 * c1;
  const std::int16_t base = T(r1 + r2 - view.offset_y);
  if (base_line_mode) DrawSpan(Wrap16(x), Wrap16(8 * c2 + 7), base);
  const int foot = view.scale_y > 0 ? r2 : r1;
  for (int k = 1; k <= count; ++k) {
    const int nx = x + bar_width + NextExtraPixel(widths);
    Real v = points[k - 1].y;
    if (!base_line_mode) v = std::abs(v);
    // Saturated, not wrapped: a bar too long for 16 bits runs off the raster
    // on its own side of the base line instead of reappearing on the other.
    const std::int16_t top = Limit16(r1 + r2 - T(v * view.scale_y + view.offset_y));
    const int f = base_line_mode ? base : foot;
    DrawSegment(x, f, x, top);
    DrawSpan(Wrap16(x), Wrap16(nx), top);
    DrawSegment(nx, f, nx, top);
    if (hatched) {
      const Real d = k % 2 == 1 ? spacing : -Real(spacing);
      if (!base_line_mode) HatchArea(x, top, nx, foot, d);
      else if (base < top) HatchArea(x, base, nx, top, d);
      else HatchArea(x, top, nx, base, d);
    }
    x = nx;
  }
}

void HatchArea(Real x1, Real y1, Real x2, Real y2, Real spacing) {
  if (Kit.windows.PixelMode) return HatchLines(T(x1), T(y1), T(x2), T(y2), T(spacing));
  KeptModes modes;
  modes.PixelMode(true);
  std::int16_t left = WorldToPixelX(x1), top = WorldToPixelY(y1);
  std::int16_t right = WorldToPixelX(x2), bottom = WorldToPixelY(y2);
  if (Kit.windows.Clipping) {
    // Columns and rows outside the window go onto its nearer edge; a
    // rectangle without width or height stays as it is and shows nothing.
    const ViewRecord& view = Kit.windows.ActiveView;
    const int wl = 8 * view.first_column, wr = 8 * view.last_column + 7;
    const int wt = view.first_row, wb = view.last_row;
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
}

void HatchLines(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom, std::int32_t d) {
  if (d == 0) return;
  if (DirectlyHatched(left, top, right, bottom)) {
    if (Kit.raster.Ink == 255) HatchRows<true>(left, top, right, bottom, d);
    else HatchRows<false>(left, top, right, bottom, d);
    Kit.windows.ViewInPixels = false;  // as the general path leaves it
    return;
  }
  // ClipToView cuts at the rectangle, borders included, while the lines
  // are drawn.
  KeptModes modes;
  modes.PixelBounds(left, top, right, bottom);
  modes.PixelMode(true);
  modes.Clipping(true);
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
}

}  // namespace chartkit
