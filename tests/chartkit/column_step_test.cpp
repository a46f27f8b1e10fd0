// A solid column is stored an even and an odd row at a time. Whatever the
// parity of its ends and its direction, it must light what the general walk
// lights (style -1: every candidate, through the pattern), in both inks.
#include <gtest/gtest.h>

#include "chartkit/lines.h"
#include "chartkit/raster.h"
#include "tests/chartkit/kit1_support.h"

namespace {

using namespace chartkit;

Raster Stepped(std::int16_t style, std::uint8_t ink, int x, int y1, int y2) {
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

TEST(ColumnStep, LightsWhatTheGeneralWalkLights) {
  const int ends[] = {0, 1, 2, 3, 17, 100, 101, 178, 179, 198, 199};
  for (const int x : {0, 7, 8, 81, 639})
    for (const int y1 : ends)
      for (const int y2 : ends)
        for (const std::uint8_t ink : {std::uint8_t{255}, std::uint8_t{0}})
          ASSERT_TRUE(Stepped(0, ink, x, y1, y2) == Stepped(-1, ink, x, y1, y2))
              << "(" << x << "," << y1 << ")-(" << x << "," << y2 << ") ink " << int(ink);
}

}  // namespace
