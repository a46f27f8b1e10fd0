// SPDX-License-Identifier: GPL-2.0-or-later
#include "chartkit/lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "chartkit/kept_modes.h"
#include "chartkit/raster.h"
#include "tests/chartkit/kit_support.h"

namespace {

using namespace chartkit;
using Pixels = std::vector<std::pair<int, int>>;
using PixelSet = std::set<std::pair<int, int>>;

// Orders the pixels by row, then column, so that an expected list may be written in the order the
// line is walked: (3,1), (2,1), (2,0), (1,0) becomes (1,0), (2,0), (2,1), (3,1). Both sides of a
// comparison must be in this order, since vectors compare element by element.
Pixels Sorted(Pixels p) {
  std::sort(p.begin(), p.end(),
            [](auto a, auto b) { return a.second != b.second ? a.second < b.second : a.first < b.first; });
  return p;
}

// Kit is shared by the tests, so KitDefaults runs before each one to undo the clipping, style and
// view an earlier test left behind and to point drawing at this test's own zeroed raster.
struct LinesTest : ::testing::Test {
  Raster raster{};
  void SetUp() override { kittest::KitDefaults(raster.data()); }
  // The set from LitPixels is ordered by column first, so it goes through Sorted to match the
  // row-first lists the tests write down.
  Pixels Lit() const {
    const kittest::Pixels lit = kittest::LitPixels(raster.data());
    return Sorted(Pixels(lit.begin(), lit.end()));
  }
  // Clip rectangle columns 56 to 575, rows 10 to 179, with a world in
  // which world units are pixels.
  void ChartView() {
    // Window columns count bytes of eight pixels while rows count pixels: 7 * 8 = 56 is the first
    // pixel column and 71 * 8 + 7 = 575 the last. World 2 and window 2 have to be set before they
    // are used, because using an undefined one is a kit error.
    SetWindowArea(2, 7, 10, 71, 179);
    SetWorldArea(2, 56, 10, 575, 179);
    UseWorld(2);
    UseWindow(2);
  }
};

// Styles 0 to 5 are kept as they are. The others keep their low byte as the pattern and are stored
// as that byte plus 256: 6 gives 262, -1 gives 255 + 256 = 511, and 300 has the low byte 0x2C =
// 44, which gives 300 again.
TEST_F(LinesTest, ChooseLineStyleTable) {
  struct Case {
    std::int16_t style, line_style;
    std::uint8_t pattern;
  };
  const Case cases[] = {{0, 0, 0xFF},     {1, 1, 0x88},        {2, 2, 0xF8},    {3, 3, 0xE4},     {4, 4, 0xEE},
                        {5, 5, 0x05},     {6, 262, 0x06},      {-1, 511, 0xFF}, {256, 256, 0x00}, {300, 300, 0x2C},
                        {511, 511, 0xFF}, {-32768, 256, 0x00}, {261, 261, 0x05}};
  for (const Case& c : cases) {
    // A value other than 7 shows that choosing a style restarts the pattern. The index moves on
    // before it is used, so 7 makes element 0 the next one.
    Kit.lines.PatternIndex = 3;
    ChooseLineStyle(c.style);
    EXPECT_EQ(Kit.lines.LineStyle, c.line_style) << c.style;
    EXPECT_EQ(Kit.lines.PatternIndex, 7) << c.style;
    // Element 0 is the highest bit of the pattern, so 0x88 sets elements 0 and 4.
    for (int i = 0; i < 8; ++i)
      EXPECT_EQ(Kit.lines.LinePattern[i], bool(c.pattern & (0x80 >> i))) << c.style << " " << i;
  }
}

// A line moves along one axis at a time and leaves its end out. From (0,0) to (3,1) there are 3 +
// 1 = 4 pixels, the last being (2,1). Direction matters: the same line walked back lights (3,1)
// but not (0,0), and a line of no length lights nothing.
TEST_F(LinesTest, StepLineExamples) {
  struct Case {
    std::int16_t x1, y1, x2, y2;
    Pixels lit;
  };
  const Case cases[] = {
      {0, 0, 3, 1, {{0, 0}, {1, 0}, {1, 1}, {2, 1}}},
      {0, 0, 3, 3, {{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}, {3, 2}}},
      {5, 0, 5, 3, {{5, 0}, {5, 1}, {5, 2}}},
      {3, 1, 0, 0, {{3, 1}, {2, 1}, {2, 0}, {1, 0}}},
      {4, 4, 4, 4, {}},
      {0, 7, 4, 7, {{0, 7}, {1, 7}, {2, 7}, {3, 7}}},
  };
  for (const Case& c : cases) {
    raster.fill(0);
    StepLine(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(Lit(), Sorted(c.lit)) << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2;
  }
}

// dx + dy candidates, whatever the direction: the pattern advances once each.
TEST_F(LinesTest, StepLineHasOneCandidatePerStep) {
  ChooseLineStyle(3);
  int steps = 0;
  // The index carries over from line to line, so the sum runs on: the first line takes 17 + 5 = 22
  // steps and leaves (7 + 22) % 8 = 5. The third line starts and ends off the raster, which shows
  // that candidates outside it still advance the pattern; the last has no steps and leaves the
  // index alone.
  const std::int16_t ends[][4] = {{0, 0, 17, 5}, {100, 50, 3, 190}, {-20, -20, 700, 300}, {9, 9, 9, -4}, {1, 2, 1, 2}};
  for (const auto& e : ends) {
    StepLine(e[0], e[1], e[2], e[3]);
    steps += std::abs(e[2] - e[0]) + std::abs(e[3] - e[1]);
    EXPECT_EQ(Kit.lines.PatternIndex, (7 + steps) % 8);
  }
}

TEST_F(LinesTest, PatternRunsOnAcrossLines) {
  ChooseLineStyle(1);
  // Sixteen steps are two full turns of the pattern, so the index is back at 7 and the next line
  // starts at element 0.
  StepLine(0, 0, 16, 0);
  EXPECT_EQ(Lit(), (Pixels{{0, 0}, {4, 0}, {8, 0}, {12, 0}}));
  raster.fill(0);
  StepLine(0, 1, 3, 1);  // elements 0, 1, 2
  StepLine(0, 2, 8, 2);  // starts at element 3
  // Style 1 lights elements 0 and 4. On row 2 column 0 is element 3, so element 4 falls on column
  // 1 and the next element 0 on column 5.
  EXPECT_EQ(Lit(), (Pixels{{0, 1}, {1, 2}, {5, 2}}));
}

TEST_F(LinesTest, ClipToViewExamples) {
  ChartView();
  struct Case {
    std::int16_t in[4];
    std::int16_t out[4];
    bool inside;
  };
  // The row offset at a cut is truncated towards zero, counted from the first end, so direction
  // shows: 10 + 5.6 gives 15, but walked back 20 - 4.4 gives 16. In the last case the offset 56 *
  // 2767 is limited to 32767, and 30000 + 32767 = 62767 wraps to -2769. The ends may be changed
  // even when the result is false, as with row 5 above the view, so a caller must test the result
  // before drawing.
  const Case cases[] = {
      {{0, 10, 100, 20}, {56, 15, 100, 20}, true},
      {{100, 20, 0, 10}, {100, 20, 56, 16}, true},
      {{0, 0, 40, 200}, {56, 280, 56, 280}, false},
      {{300, 0, 300, 199}, {300, 10, 300, 179}, true},
      {{60, 20, 500, 100}, {60, 20, 500, 100}, true},
      {{0, 100, 1000, 100}, {56, 100, 575, 100}, true},
      {{-100, 5, 700, 5}, {56, 5, 575, 5}, false},
      // The cut offset is limited to 32767, and the sum kept to 16 bits.
      {{0, 0, 1, 32767}, {56, 32767, 56, 32767}, false},
      {{0, 30000, 1, 32767}, {56, -2769, 56, -2769}, false},
  };
  for (const Case& c : cases) {
    std::int16_t v[4] = {c.in[0], c.in[1], c.in[2], c.in[3]};
    EXPECT_EQ(ClipToView(v[0], v[1], v[2], v[3]), c.inside)
        << c.in[0] << "," << c.in[1] << "-" << c.in[2] << "," << c.in[3];
    EXPECT_EQ(std::vector<std::int16_t>(v, v + 4), std::vector<std::int16_t>(c.out, c.out + 4))
        << c.in[0] << "," << c.in[1] << "-" << c.in[2] << "," << c.in[3];
  }
}

// With clipping off even the extreme 16-bit values come back untouched and count as inside.
TEST_F(LinesTest, ClipToViewWithoutClippingOrInPixels) {
  Kit.windows.Clipping = false;
  std::int16_t v[4] = {-32768, 32767, 12345, -5};
  EXPECT_TRUE(ClipToView(v[0], v[1], v[2], v[3]));
  EXPECT_EQ(v[0], -32768);
  EXPECT_EQ(v[1], 32767);
  EXPECT_EQ(v[2], 12345);
  EXPECT_EQ(v[3], -5);

  Kit.windows.Clipping = true;
  // The same bounds now mean pixels. Read as byte columns, 60 would start the view at 480 and the
  // first end would not land on 60.
  Kit.windows.ViewInPixels = true;
  Kit.windows.ActiveView.first_column = 60;
  Kit.windows.ActiveView.last_column = 100;
  Kit.windows.ActiveView.first_row = 0;
  Kit.windows.ActiveView.last_row = 50;
  std::int16_t w[4] = {0, 20, 200, 20};
  EXPECT_TRUE(ClipToView(w[0], w[1], w[2], w[3]));
  EXPECT_EQ(w[0], 60);
  EXPECT_EQ(w[2], 100);
}

TEST_F(LinesTest, DrawSegmentInPixelsTruncates) {
  Kit.windows.PixelMode = true;
  // Coordinates lose their fraction before the walk: 10.9 becomes column 10, and rows 0.5 and 5.9
  // become 0 and 5. Row 5 is the end, so it stays dark.
  DrawSegment(10.9, 0.5, 10.9, 5.9);
  EXPECT_EQ(Lit(), (Pixels{{10, 0}, {10, 1}, {10, 2}, {10, 3}, {10, 4}}));
}

TEST_F(LinesTest, DrawSegmentInWorldUnitsIsClipped) {
  ChartView();
  SetWorldArea(2, 0, 0, 520, 170);  // world units of about a pixel
  UseWorld(2);
  UseWindow(2);
  // World x = -100 lies left of the window, so the segment has to begin at the window's first
  // pixel column, 56.
  DrawSegment(-100, 50, 100, 50);
  const Pixels lit = Lit();
  ASSERT_FALSE(lit.empty());
  EXPECT_EQ(lit.front().first, 56);
  for (auto [x, y] : lit) EXPECT_GE(x, 56);
}

TEST_F(LinesTest, DrawPixelLineClipsAndKeepsPixelMode) {
  ChartView();
  Kit.windows.PixelMode = false;
  DrawPixelLine(300, 0, 300, 199);
  Pixels want;
  // The clipped end is row 179, and the walk leaves it out like any other end, so the last lit row
  // is 178.
  for (int y = 10; y < 179; ++y) want.emplace_back(300, y);
  EXPECT_EQ(Lit(), want);
  EXPECT_FALSE(Kit.windows.PixelMode);
  raster.fill(0);
  // Both ends lie left of column 56, so the line is dropped whole.
  DrawPixelLine(0, 0, 40, 200);
  EXPECT_TRUE(Lit().empty());
}

TEST_F(LinesTest, SolidOutlineLightsTheWholeBorder) {
  Kit.windows.PixelMode = true;
  DrawRectangle(56, 10, 575, 179, false);
  PixelSet want;
  for (int x = 56; x <= 575; ++x) want.insert({x, 10}), want.insert({x, 179});
  for (int y = 10; y <= 179; ++y) want.insert({56, y}), want.insert({575, y});
  const Pixels lit = Lit();
  EXPECT_EQ(PixelSet(lit.begin(), lit.end()), want);
  EXPECT_EQ(lit.size(), want.size());
}

// The sides are drawn as lines that leave out their ends. Three corners are lit because another
// side starts there, but (20,15) is where two sides end. The border has 2 * 10 + 2 * 5 = 30
// pixels, which leaves 29.
TEST_F(LinesTest, PatternedOutlineNeverReachesTheLastCorner) {
  Kit.windows.PixelMode = true;
  ChooseLineStyle(-1);  // all ones but not the solid style
  DrawRectangle(10, 10, 20, 15, false);
  const Pixels lit = Lit();
  PixelSet got(lit.begin(), lit.end());
  EXPECT_FALSE(got.count({20, 15}));
  EXPECT_TRUE(got.count({10, 10}));
  EXPECT_TRUE(got.count({20, 10}));
  EXPECT_TRUE(got.count({10, 15}));
  EXPECT_EQ(got.size(), 2u * 10 + 2u * 5 - 1);
}

TEST_F(LinesTest, FilledRectangles) {
  Kit.windows.PixelMode = true;
  // A filled rectangle includes its last row and column, unlike a line: 30.9 truncates to 30 and
  // column 30 is lit. With the bottom row above the top row, as in the second call, nothing is
  // drawn.
  DrawRectangle(3, 7, 30.9, 9, true);
  Pixels want;
  for (int y = 7; y <= 9; ++y)
    for (int x = 3; x <= 30; ++x) want.emplace_back(x, y);
  EXPECT_EQ(Lit(), want);
  raster.fill(0);
  DrawRectangle(3, 9, 30, 7, true);
  EXPECT_TRUE(Lit().empty());

  // In world units the rows are clipped to the view and PixelMode comes back.
  Kit.windows.PixelMode = false;
  ChartView();
  DrawRectangle(0, 0, 100, 12, true);
  want.clear();
  for (int y = 10; y <= 12; ++y)
    for (int x = 56; x <= 100; ++x) want.emplace_back(x, y);
  EXPECT_EQ(Lit(), want);
  EXPECT_FALSE(Kit.windows.PixelMode);
}

TEST_F(LinesTest, WorldOutlineIsClippedToTheView) {
  ChartView();
  DrawRectangle(0, 0, 100, 50, false);
  PixelSet want;
  for (int x = 56; x <= 100; ++x) want.insert({x, 50});  // the top row lies above the view
  for (int y = 10; y <= 50; ++y) want.insert({100, y});  // the left side lies left of it
  const Pixels lit = Lit();
  EXPECT_EQ(PixelSet(lit.begin(), lit.end()), want);
}

// The guard gives back what it changed, each at its first kept value, and
// nothing else: a style it never chose keeps its pattern's place.
TEST_F(LinesTest, KeptModesGiveBackOnlyWhatTheyChanged) {
  ChooseLineStyle(1);
  // Neither the style's own value 7 nor a value the guard would set, so an unwanted second choice
  // of the style would show.
  Kit.lines.PatternIndex = 3;
  {
    KeptModes modes;
    modes.PixelMode(true);
    modes.Clipping(false);
    modes.Ink(0);
    modes.PixelBounds(5, 6, 7, 8);
    // The second calls test that the first kept value wins. A guard that kept the value anew here
    // would store true and leave PixelMode on at the end of the block.
    modes.PixelMode(false);
    modes.PixelBounds(1, 2, 3, 4);
    EXPECT_TRUE(Kit.windows.ViewInPixels);
    EXPECT_EQ(Kit.windows.ActiveView.first_column, 1);
    EXPECT_EQ(Kit.windows.ActiveView.last_row, 4);
  }
  EXPECT_FALSE(Kit.windows.PixelMode);
  EXPECT_TRUE(Kit.windows.Clipping);
  EXPECT_FALSE(Kit.windows.ViewInPixels);
  EXPECT_EQ(Kit.raster.Ink, 255);
  // The bounds are byte columns again, 0 to 79, so they are right only together with ViewInPixels
  // being false; the guard has to give back both.
  EXPECT_EQ(Kit.windows.ActiveView.first_column, 0);
  EXPECT_EQ(Kit.windows.ActiveView.last_column, 79);
  EXPECT_EQ(Kit.windows.ActiveView.first_row, 0);
  EXPECT_EQ(Kit.windows.ActiveView.last_row, 199);
  EXPECT_EQ(Kit.lines.LineStyle, 1);
  EXPECT_EQ(Kit.lines.PatternIndex, 3);
  {
    KeptModes modes;
    modes.LineStyle(0);
    modes.LineStyle(2);
  }
  EXPECT_EQ(Kit.lines.LineStyle, 1);
  EXPECT_EQ(Kit.lines.PatternIndex, 7);  // chosen again, the pattern starts over
}

}  // namespace
