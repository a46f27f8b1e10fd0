// SPDX-License-Identifier: GPL-2.0-or-later
// Whatever the coordinates, mode and view, no drawing writes outside the
// raster: the raster sits between guard bytes that must stay as they were.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "chartkit/lines.h"
#include "chartkit/raster.h"
#include "chartkit/windows.h"
#include "tests/chartkit/kit_support.h"

namespace {

using namespace chartkit;

// PlotPixel's address reaches 65535 + 8191 past the start at most.
constexpr std::size_t GuardBefore = 4096;
// The farthest address, 73726 past the raster's start, is below 80000 even before the raster's own
// size is added, so such a stray write lands in this vector and can be detected.
constexpr std::size_t GuardAfter = 80000;
// Half of its bits are set and half clear, so stray writes in either ink can change it.
constexpr std::uint8_t GuardByte = 0xA5;

TEST(RasterGuard, RandomDrawingStaysOnTheRaster) {
  std::vector<std::uint8_t> memory(GuardBefore + RasterBytes + GuardAfter, GuardByte);
  std::uint8_t* const raster = memory.data() + GuardBefore;
  kittest::KitDefaults(raster);
  // The fixed seed repeats the same sequence of numbers on each run. The order in which a call's
  // arguments draw from it is up to the compiler, so another compiler may draw other figures.
  std::mt19937 random(20240607);
  auto chance = [&](int n) { return random() % n == 0; };
  // Mostly near the raster, sometimes anywhere in the 16-bit range.
  auto coord = [&]() -> std::int16_t {
    if (chance(4)) return static_cast<std::int16_t>(random());
    // Gives -1500 to 1499, which straddles all four raster edges.
    return static_cast<std::int16_t>(static_cast<int>(random() % 3000) - 1500);
  };
  auto real = [&]() -> double {
    // Reaches about 2.1 million either way, far beyond 16 bits, to exercise the conversion from
    // world to pixel coordinates.
    if (chance(8)) return (static_cast<double>(random()) - 2147483648.0) * 1e-3;
    return static_cast<double>(static_cast<int>(random() % 4000) - 2000) + (random() % 100) / 100.0;
  };

  for (int i = 0; i < 6000; ++i) {
    Kit.windows.PixelMode = chance(2);
    Kit.windows.Clipping = !chance(3);
    Kit.raster.Ink = chance(2) ? 255 : 0;
    // Half the turns use style 0. The others range from -100 to 499, the cast turning the wrapped
    // unsigned difference back into a negative number.
    ChooseLineStyle(chance(2) ? 0 : static_cast<std::int16_t>(random() % 600 - 100));
    if (chance(10)) {
      // A view of any window with any world, or a raw pixel rectangle.
      const std::int16_t c1 = random() % 80, r1 = random() % 200;
      // The far corner stays within column 79 and row 199: from c1 = 79 the remainder is taken
      // modulo 1, which adds 0.
      SetWindowArea(2, c1, r1, static_cast<std::int16_t>(c1 + random() % (80 - c1)),
                    static_cast<std::int16_t>(r1 + random() % (200 - r1)));
      SetWorldArea(2, real(), real(), real() + 1e-3 + random() % 500, real() + 1e-3 + random() % 500);
      UseWorld(2);
      UseWindow(2);
      Kit.windows.ViewInPixels = chance(3);
      if (Kit.windows.ViewInPixels) {
        // These bounds bypass SetWindowArea, so they may lie off the raster or be the wrong way
        // round.
        Kit.windows.ActiveView.first_column = coord();
        Kit.windows.ActiveView.last_column = coord();
        Kit.windows.ActiveView.first_row = coord();
        Kit.windows.ActiveView.last_row = coord();
      }
    }
    switch (random() % 8) {
      case 0: DrawSegment(real(), real(), real(), real()); break;
      case 1: DrawPixelLine(coord(), coord(), coord(), coord()); break;
      case 2: DrawRectangle(real(), real(), real(), real(), false); break;
      case 3: DrawRectangle(real(), real(), real(), real() / 8, true); break;
      case 4: DrawSpan(coord(), coord(), coord()); break;
      case 5: DrawRow(coord(), coord(), coord()); break;
      case 6: StepLine(coord(), coord(), coord(), coord()); break;
      case 7:
        if (Kit.windows.ViewInPixels) FillWindowPattern(static_cast<std::uint8_t>(random()));
        break;
    }
  }
  // Kit is shared by the tests of this process, so the pixel view must not carry over.
  Kit.windows.ViewInPixels = false;
  for (std::size_t i = 0; i < GuardBefore; ++i) ASSERT_EQ(memory[i], GuardByte) << "before, at " << i;
  for (std::size_t i = 0; i < GuardAfter; ++i)
    ASSERT_EQ(memory[GuardBefore + RasterBytes + i], GuardByte) << "after, at " << i;
  EXPECT_NE(std::count(raster, raster + RasterBytes, 0), RasterBytes) << "something was drawn";
}

}  // namespace
