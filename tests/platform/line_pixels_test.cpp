// SPDX-License-Identifier: GPL-2.0-or-later
// Every line lights exactly the pixels of its definition: at every major
// coordinate the nearest minor one (halves upward), inside the clip
// rectangle, on lines inside and cut by it. The library steps the minor
// coordinate; the expectation divides for every pixel.
#include <cstdlib>
#include <set>
#include <utility>

#include "tests/platform/graph_fixture.h"

namespace {

using namespace platform;

using PixelSet = std::set<std::pair<int, int>>;

std::int64_t FloorDiv(std::int64_t num, std::int64_t den) {
  std::int64_t q = num / den;
  if (num % den != 0 && num < 0) --q;
  return q;
}

PixelSet Expected(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2, int cx1, int cy1, int cx2,
                  int cy2) {
  const bool steep = std::llabs(y2 - y1) > std::llabs(x2 - x1);
  if (steep) {
    std::swap(x1, y1);
    std::swap(x2, y2);
  }
  if (x1 > x2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  PixelSet out;
  const std::int64_t da = x2 - x1, db = y2 - y1;
  for (std::int64_t a = x1; a <= x2; ++a) {
    const std::int64_t b = da == 0 ? y1 : y1 + FloorDiv(2 * (a - x1) * db + da, 2 * da);
    const std::int64_t x = steep ? b : a, y = steep ? a : b;
    if (x >= cx1 && x <= cx2 && y >= cy1 && y <= cy2) out.insert({static_cast<int>(x), static_cast<int>(y)});
  }
  return out;
}

PixelSet Drawn() {
  PixelSet out;
  for (int y = 0; y <= GetMaxY(); ++y)
    for (int x = 0; x <= GetMaxX(); ++x)
      if (GetPixel(x, y) != 0) out.insert({x, y});
  return out;
}

class LinePixels : public graphtest::GraphFixture {};

TEST_F(LinePixels, EveryPixelIsTheNearestToTheLine) {
  Start(VGA);
  std::srand(11);
  auto coord = [](int range, int margin) { return std::rand() % (range + 2 * margin) - margin; };
  for (int i = 0; i < 300; ++i) {
    // A third wholly on the screen, the rest reaching far past a viewport.
    const int margin = i % 3 == 0 ? 0 : 700;
    const int x1 = coord(640, margin), y1 = coord(480, margin), x2 = coord(640, margin), y2 = coord(480, margin);
    const bool clipped = i % 2 == 1;
    SetGraphMode(GetMaxMode());
    if (clipped) {
      SetViewPort(150, 100, 449, 349, ClipOn);
      Line(x1 - 150, y1 - 100, x2 - 150, y2 - 100);
      SetViewPort(0, 0, 639, 479, ClipOn);
    } else {
      Line(x1, y1, x2, y2);
    }
    const PixelSet want =
        clipped ? Expected(x1, y1, x2, y2, 150, 100, 449, 349) : Expected(x1, y1, x2, y2, 0, 0, 639, 479);
    ASSERT_EQ(Drawn(), want) << "(" << x1 << "," << y1 << ")-(" << x2 << "," << y2 << ")"
                             << (clipped ? " clipped" : "");
  }
}

}  // namespace
