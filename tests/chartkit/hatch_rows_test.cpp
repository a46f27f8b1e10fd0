// SPDX-License-Identifier: GPL-2.0-or-later
// Hatching lights its lines row by row, straight from their geometry. It
// must light exactly what cutting each line at the rectangle and stepping
// it pixel by pixel lights, on and off the raster, in both inks, and write
// nothing outside the raster.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <utility>
#include <vector>

#include "chartkit/bars.h"
#include "chartkit/lines.h"
#include "chartkit/raster.h"
#include "chartkit/windows.h"
#include "tests/chartkit/kit_support.h"

namespace {

using namespace chartkit;

// PlotPixel's address reaches 65535 + 8191 past the start at most.
constexpr std::size_t GuardBefore = 4096;
constexpr std::size_t GuardAfter = 80000;
constexpr std::uint8_t GuardByte = 0xA5;

// The lines one by one: each cut at the rectangle by ClipToView, then
// stepped candidate by candidate (style -1 lights every candidate through
// the general walk, as the solid style does).
void SteppedHatch(int left, int top, int right, int bottom, std::int32_t d, std::int16_t style) {
  if (d == 0) return;
  const ViewRecord kept = Kit.windows.ActiveView;
  const bool kept_clipping = Kit.windows.Clipping, kept_pixel_mode = Kit.windows.PixelMode;
  Kit.windows.ViewInPixels = true;
  Kit.windows.PixelMode = true;
  Kit.windows.Clipping = true;
  Kit.windows.ActiveView.first_column = static_cast<std::int16_t>(left);
  Kit.windows.ActiveView.last_column = static_cast<std::int16_t>(right);
  Kit.windows.ActiveView.first_row = static_cast<std::int16_t>(top);
  Kit.windows.ActiveView.last_row = static_cast<std::int16_t>(bottom);
  // The solid style leaves the pattern where it was.
  const std::uint8_t kept_index = Kit.lines.PatternIndex;
  if (style == 0) ChooseLineStyle(-1);
  std::int64_t step = d;
  const std::int64_t w = right - left;
  std::int64_t s1 = top + step, s2 = top - w + step;
  if (step < 0) {
    step = -step;
    std::swap(s1, s2);
  }
  auto limit = [](std::int64_t v) { return static_cast<std::int16_t>(std::clamp<std::int64_t>(v, -32767, 32767)); };
  const std::int64_t count = (bottom - top + 2 * w) / step;
  for (std::int64_t i = 1; i <= count - 1; ++i, s1 += step, s2 += step) {
    std::int16_t x1 = static_cast<std::int16_t>(left), y1 = limit(s1);
    std::int16_t x2 = static_cast<std::int16_t>(right), y2 = limit(s2);
    if (ClipToView(x1, y1, x2, y2)) StepLine(x1, y1, x2, y2);
  }
  if (style == 0) {
    ChooseLineStyle(0);
    Kit.lines.PatternIndex = kept_index;
  }
  Kit.windows.ActiveView = kept;
  Kit.windows.Clipping = kept_clipping;
  Kit.windows.PixelMode = kept_pixel_mode;
  Kit.windows.ViewInPixels = false;
}

struct Hatch {
  int left, top, right, bottom;
  std::int32_t d;
  std::uint8_t ink;
  std::int16_t style;
};

std::string Describe(const Hatch& h) {
  std::ostringstream out;
  out << "(" << h.left << "," << h.top << ")-(" << h.right << "," << h.bottom << ") d " << h.d << " ink " << int(h.ink)
      << " style " << h.style;
  return out.str();
}

// A raster of random bytes between guard bytes, drawn on by `draw`.
class GuardedRaster {
 public:
  explicit GuardedRaster(const std::vector<std::uint8_t>& start)
      : memory_(GuardBefore + RasterBytes + GuardAfter, GuardByte) {
    std::copy(start.begin(), start.end(), raster());
  }
  std::uint8_t* raster() { return memory_.data() + GuardBefore; }
  bool GuardsIntact() const {
    return std::all_of(memory_.begin(), memory_.begin() + GuardBefore, [](auto b) { return b == GuardByte; }) &&
           std::all_of(memory_.end() - GuardAfter, memory_.end(), [](auto b) { return b == GuardByte; });
  }
  std::vector<std::uint8_t> Bytes() { return {raster(), raster() + RasterBytes}; }

 private:
  std::vector<std::uint8_t> memory_;
};

// Draws `h` both ways on the same start and compares every byte, the
// guards and the line state.
void ExpectSameHatch(const Hatch& h, const std::vector<std::uint8_t>& start) {
  SCOPED_TRACE(Describe(h));
  GuardedRaster fast(start), stepped(start);
  std::uint8_t index[2];
  for (int way = 0; way < 2; ++way) {
    GuardedRaster& target = way == 0 ? fast : stepped;
    kittest::KitDefaults(target.raster());
    ChooseLineStyle(h.style);
    Kit.lines.PatternIndex = 3;
    Kit.raster.Ink = h.ink;
    if (way == 0)
      HatchLines(static_cast<std::int16_t>(h.left), static_cast<std::int16_t>(h.top),
                 static_cast<std::int16_t>(h.right), static_cast<std::int16_t>(h.bottom), h.d);
    else SteppedHatch(h.left, h.top, h.right, h.bottom, h.d, h.style);
    index[way] = Kit.lines.PatternIndex;
    EXPECT_FALSE(Kit.windows.ViewInPixels);
    EXPECT_TRUE(Kit.windows.Clipping);
    EXPECT_FALSE(Kit.windows.PixelMode);
  }
  ASSERT_TRUE(fast.GuardsIntact()) << "written outside the raster";
  ASSERT_TRUE(stepped.GuardsIntact());
  const std::vector<std::uint8_t> a = fast.Bytes(), b = stepped.Bytes();
  const auto at = std::mismatch(a.begin(), a.end(), b.begin());
  ASSERT_TRUE(at.first == a.end()) << "first difference at byte " << (at.first - a.begin()) << ": " << int(*at.first)
                                   << " instead of " << int(*at.second);
  EXPECT_EQ(index[0], index[1]) << "the pattern moved on differently";
}

std::vector<std::uint8_t> RandomBytes(std::mt19937& random) {
  std::vector<std::uint8_t> bytes(RasterBytes);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

TEST(HatchRows, LightWhatTheSteppedLinesLight) {
  std::mt19937 random(20241222);
  auto between = [&](int low, int high) { return low + static_cast<int>(random() % (high - low + 1)); };
  const std::vector<std::uint8_t> blank(RasterBytes, 0), full(RasterBytes, 0xFF);
  for (int i = 0; i < 4000; ++i) {
    // Mostly across the raster's edges, often wholly on it, now and then
    // wholly off it.
    const int left = between(-400, 1000), top = between(-300, 500);
    const int right = left + between(0, 300), bottom = top + between(0, 300);
    int d = between(1, 20);
    if (random() % 2) d = -d;
    const std::uint8_t ink = random() % 2 ? 255 : 0;
    const std::vector<std::uint8_t> start = random() % 4 ? RandomBytes(random) : ink == 255 ? blank : full;
    ExpectSameHatch({left, top, right, bottom, d, ink, 0}, start);
    if (HasFatalFailure()) return;
  }
}

TEST(HatchRows, EdgesSpacingsAndStylesLikeTheSteppedLines) {
  std::mt19937 random(7);
  const std::vector<std::uint8_t> start = RandomBytes(random);
  const Hatch cases[] = {
      // The raster's corners and edges, and the bars of the chart.
      {-1, -1, 640, 200, 3, 255, 0},
      {-1, -1, 640, 200, -3, 0, 0},
      {0, 0, 639, 199, 1, 255, 0},
      {0, 0, 639, 199, -1, 255, 0},
      {630, 190, 700, 260, 2, 255, 0},
      {-70, -70, 8, 8, -2, 255, 0},
      {639, 0, 639, 199, 3, 255, 0},
      {0, 199, 639, 199, -3, 255, 0},
      {56, 10, 69, 179, 3, 255, 0},
      {69, 100, 81, 179, -3, 0, 0},
      {562, 17, 575, 179, 3, 255, 0},
      {10, 10, 14, 30, -3, 255, 0},
      // Words of 64 columns: a rectangle crossing one, and one just narrow
      // enough to fit.
      {60, 20, 130, 90, 3, 255, 0},
      {-8, 20, 55, 90, -5, 255, 0},
      {-8, 20, 56, 90, 5, 0, 0},
      {600, 0, 663, 60, 7, 255, 0},
      {575, 0, 640, 60, -7, 255, 0},
      // Spacings beyond a word, beyond the rectangle, and the extremes.
      {0, 0, 639, 199, 64, 255, 0},
      {0, 0, 639, 199, -65, 255, 0},
      {0, 0, 639, 199, 130, 0, 0},
      {0, 0, 300, 100, 700, 255, 0},
      {0, 0, 300, 100, 1000, 255, 0},
      {0, 0, 639, 199, 2147483647, 255, 0},
      {0, 0, 639, 199, -2147483647 - 1, 255, 0},
      // No width, no height, corners the wrong way round.
      {100, 50, 100, 150, 3, 255, 0},
      {100, 50, 200, 50, -3, 255, 0},
      {200, 50, 100, 150, 3, 255, 0},
      {100, 150, 200, 50, -3, 255, 0},
      // Beyond the direct bounds: the lines are stepped there.
      {-4097, 10, 100, 150, 3, 255, 0},
      {0, 0, 4096, 199, -3, 255, 0},
      {-32767, -32767, 32767, 32767, 999, 255, 0},
      {300, -32767, 310, 32767, -200, 255, 0},
      // Patterned styles keep the stepped lines and their pattern.
      {56, 10, 69, 179, 3, 255, 1},
      {0, 0, 639, 199, -3, 255, 3},
      {-100, -100, 700, 300, 7, 0, 6},
  };
  for (const Hatch& h : cases) {
    ExpectSameHatch(h, start);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
