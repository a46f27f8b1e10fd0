// SPDX-License-Identifier: GPL-2.0-or-later
// Solid lines on the raster take a walk of their own, without the pattern
// or the range test. Style -1 (pattern 11111111, not the solid style) lights
// every candidate through the general walk: the two must light the same
// pixels, with the ink on and with it off, on a cleared raster and on one
// full of other pixels.
#include <gtest/gtest.h>

#include <cstdlib>

#include "chartkit/lines.h"
#include "chartkit/raster.h"
#include "tests/chartkit/kit_support.h"

namespace {

using namespace chartkit;

Raster Stepped(std::int16_t style, std::uint8_t ink, const std::int16_t (&e)[4]) {
  Raster raster{};
  if (ink == 0) raster.fill(0xFF);
  kittest::KitDefaults(raster.data());
  Kit.raster.Ink = ink;
  ChooseLineStyle(style);
  StepLine(e[0], e[1], e[2], e[3]);
  ChooseLineStyle(0);
  Kit.raster.Ink = 255;
  return raster;
}

TEST(SolidLines, LightWhatTheGeneralWalkLights) {
  std::vector<std::array<std::int16_t, 4>> lines = {
      {0, 0, 639, 199},        {639, 199, 0, 0},   {0, 199, 639, 0},   {639, 0, 0, 199},     {5, 5, 5, 5},
      {0, 0, 639, 0},          {639, 0, 0, 0},     {0, 0, 0, 199},     {0, 199, 0, 0},       {7, 3, 8, 3},
      {100, 10, 113, -3 + 20}, {56, 179, 69, 166}, {69, 166, 56, 179}, {300, 100, 301, 199},
  };
  std::srand(7);
  for (int i = 0; i < 100; ++i) {  // diagonals, as hatching has them
    const int x = std::rand() % 640, y = std::rand() % 200, d = std::rand() % 200;
    const int sx = i % 2 ? 1 : -1, sy = i % 4 < 2 ? 1 : -1;
    const int x2 = x + sx * d, y2 = y + sy * d;
    if (x2 >= 0 && x2 < 640 && y2 >= 0 && y2 < 200)
      lines.push_back({static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), static_cast<std::int16_t>(x2),
                       static_cast<std::int16_t>(y2)});
  }
  for (int i = 0; i < 400; ++i)
    lines.push_back({static_cast<std::int16_t>(std::rand() % 640), static_cast<std::int16_t>(std::rand() % 200),
                     static_cast<std::int16_t>(std::rand() % 640), static_cast<std::int16_t>(std::rand() % 200)});
  for (const auto& l : lines) {
    const std::int16_t e[4] = {l[0], l[1], l[2], l[3]};
    for (const std::uint8_t ink : {std::uint8_t{255}, std::uint8_t{0}})
      ASSERT_TRUE(Stepped(0, ink, e) == Stepped(-1, ink, e))
          << "(" << e[0] << "," << e[1] << ")-(" << e[2] << "," << e[3] << ") ink " << int(ink);
  }
}

Raster SteppedColumn(std::int16_t style, std::uint8_t ink, int x, int y1, int y2) {
  Raster raster{};
  for (std::size_t i = 0; i < raster.size(); ++i) raster[i] = static_cast<std::uint8_t>(i * 37 + 11);
  kittest::KitDefaults(raster.data());
  Kit.raster.Ink = ink;
  ChooseLineStyle(style);
  StepLine(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y1), static_cast<std::int16_t>(x),
           static_cast<std::int16_t>(y2));
  ChooseLineStyle(0);
  Kit.raster.Ink = 255;
  return raster;
}

// A solid column is stored an even and an odd row at a time, whatever the
// parity of its ends and its direction.
TEST(SolidLines, ColumnsLightWhatTheGeneralWalkLights) {
  const int ends[] = {0, 1, 2, 3, 17, 100, 101, 178, 179, 198, 199};
  for (const int x : {0, 7, 8, 81, 639})
    for (const int y1 : ends)
      for (const int y2 : ends)
        for (const std::uint8_t ink : {std::uint8_t{255}, std::uint8_t{0}})
          ASSERT_TRUE(SteppedColumn(0, ink, x, y1, y2) == SteppedColumn(-1, ink, x, y1, y2))
              << "(" << x << "," << y1 << ")-(" << x << "," << y2 << ") ink " << int(ink);
}

}  // namespace
