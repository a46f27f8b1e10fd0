// SPDX-License-Identifier: GPL-2.0-or-later
// Bar charts and hatching.
#include "chartkit/bars.h"

#include <gtest/gtest.h>

#include <vector>

#include "chartkit/errors.h"
#include "chartkit/lines.h"
#include "chartkit/raster.h"
#include "chartkit/windows.h"
#include "tests/chartkit/kit_support.h"

namespace {

using namespace chartkit;
using namespace kittest;

class BarTest : public testing::Test {
 protected:
  void SetUp() override { StartKit(KitFiles(SolidFont())); }
  void TearDown() override { Reset(); }

  // Window 2 and world 2, selected.
  static void Chart(int c1, int r1, int c2, int r2, double x1, double y1, double x2, double y2) {
    SetWindowArea(2, static_cast<std::int16_t>(c1), static_cast<std::int16_t>(r1), static_cast<std::int16_t>(c2),
                  static_cast<std::int16_t>(r2));
    SetWorldArea(2, x1, y1, x2, y2);
    UseWorld(2);
    UseWindow(2);
  }
  static PlotPoints Values(const std::vector<double>& ys) {
    PlotPoints p{};
    for (std::size_t i = 0; i < ys.size(); ++i) p[i].y = ys[i];
    return p;
  }
  static void Clear() {
    const std::int16_t active = Kit.windows.ActiveWindow;
    UseWindow(1);
    FillWindowPattern(0);
    UseWindow(active);
  }
};

// The rule the widths follow: bar 1 is widened when there is a remainder,
// bar k >= 2 when floor((k-1) r / n) grows.
std::vector<int> ExactExtras(int remainder, int count) {
  std::vector<int> extras;
  for (int k = 1; k <= count; ++k)
    extras.push_back(k == 1 ? remainder > 0 : (k - 1) * remainder / count > (k - 2) * remainder / count);
  return extras;
}

TEST(NextExtraPixel, WidensTheBarsTheRemainderNeeds) {
  struct Case {
    int remainder, count;
    std::vector<int> extras;
  };
  std::vector<int> chart(40, 1);
  chart[1] = 0;
  const Case cases[] = {
      {39, 40, chart},    // normchart: all but bar 2
      {0, 3, {0, 0, 0}},  // an exact division widens nothing
      {1, 3, {1, 0, 0}}, {2, 4, {1, 0, 1, 0}}, {3, 4, {1, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    BarWidths w = StartBarWidths(c.remainder, c.count);
    std::vector<int> got;
    for (int k = 0; k < c.count; ++k) got.push_back(NextExtraPixel(w));
    EXPECT_EQ(got, c.extras) << c.remainder << "/" << c.count;
  }
  // Every remainder of every count: exactly `remainder` bars are widened, by
  // the exact rule, so the last bar ends on the window's right edge.
  for (int count = 2; count <= 100; ++count)
    for (int remainder = 0; remainder < count; ++remainder) {
      BarWidths w = StartBarWidths(remainder, count);
      std::vector<int> got;
      for (int k = 0; k < count; ++k) got.push_back(NextExtraPixel(w));
      ASSERT_EQ(got, ExactExtras(remainder, count)) << remainder << "/" << count;
    }
}

// A full-width window (width 639) in a world where y 0 is row 199 and 10 is
// row 189: every bar of value 10 has its top on row 189.
TEST_F(BarTest, BarsSpanTheWindowFromEdgeToEdge) {
  for (int count : {2, 3, 9, 40, 71, 100}) {
    SCOPED_TRACE(count);
    Chart(0, 0, 79, 199, 0, 0, 1, 199);
    Clear();
    BarChart(Values(std::vector<double>(100, 10)), static_cast<std::int16_t>(-count), false, 0);
    const int bar_width = 639 / count, remainder = 639 % count;
    const std::vector<int> extras = ExactExtras(remainder, count);
    Pixels expected;
    AddBlock(expected, 0, 199, 639, 199);  // base line
    int x = 0;
    for (int k = 0; k < count; ++k) {
      const int nx = x + bar_width + extras[k];
      AddBlock(expected, x, 190, x, 199);
      AddBlock(expected, x, 189, nx, 189);
      AddBlock(expected, nx, 190, nx, 199);
      x = nx;
    }
    EXPECT_EQ(x, 639);
    EXPECT_EQ(Difference(expected, LitPixels()), "");
  }
}

TEST_F(BarTest, ThreeBarsOnTheFullWidthEndOnItsRightEdge) {
  Chart(0, 0, 79, 199, 0, 0, 1, 199);
  BarChart(Values({10, 10, 10}), -3, false, 0);
  for (int column : {0, 213, 426, 639}) EXPECT_TRUE(Lit(column, 195)) << column;
  for (int column : {1, 212, 214, 425, 427, 638}) EXPECT_FALSE(Lit(column, 195)) << column;
  for (int column = 0; column <= 639; ++column) EXPECT_TRUE(Lit(column, 189)) << column;
}

// Window columns 0 to 3 (pixels 0 to 31), rows 0 to 99, world y 0 to 99 on
// them: bar value v has its top on row 99 - v.
TEST_F(BarTest, OutlinesAndHatchOfTwoBars) {
  Chart(0, 0, 3, 99, 0, 0, 1, 99);
  BarChart(Values({10, 30}), -2, true, 3);
  Pixels expected;
  AddBlock(expected, 0, 99, 31, 99);
  AddOutline(expected, 0, 89, 16, 99);
  AddOutline(expected, 16, 69, 31, 99);
  AddHatch(expected, 0, 89, 16, 99, 3);    // bar 1: rising
  AddHatch(expected, 16, 69, 31, 99, -3);  // bar 2: falling
  EXPECT_EQ(Difference(expected, LitPixels()), "");
}

TEST_F(BarTest, ANegativeSpacingSwapsTheDirections) {
  Chart(0, 0, 3, 99, 0, 0, 1, 99);
  BarChart(Values({10, 30}), -2, true, -3);
  Pixels expected;
  AddBlock(expected, 0, 99, 31, 99);
  AddOutline(expected, 0, 89, 16, 99);
  AddOutline(expected, 16, 69, 31, 99);
  AddHatch(expected, 0, 89, 16, 99, -3);
  AddHatch(expected, 16, 69, 31, 99, 3);
  EXPECT_EQ(Difference(expected, LitPixels()), "");
}

TEST_F(BarTest, SpacingZeroDrawsNoHatchLines) {
  Chart(0, 0, 3, 99, 0, 0, 1, 99);
  BarChart(Values({10, 30}), -2, true, 0);
  const Pixels hatched_zero = LitPixels();
  Clear();
  BarChart(Values({10, 30}), -2, false, 3);
  EXPECT_EQ(Difference(LitPixels(), hatched_zero), "");
}

TEST_F(BarTest, BarsBelowTheBaseLineHangFromIt) {
  // World y -50 to 49 on rows 0 to 99: y 0 is row 49 mirrored, base row 50.
  Chart(0, 0, 3, 99, 0, -50, 1, 49);
  BarChart(Values({-10, 10}), -2, true, 3);
  Pixels expected;
  AddBlock(expected, 0, 49, 31, 49);
  AddOutline(expected, 0, 49, 16, 59);
  AddOutline(expected, 16, 39, 31, 49);
  AddHatch(expected, 0, 49, 16, 59, 3);
  AddHatch(expected, 16, 39, 31, 49, -3);
  EXPECT_EQ(Difference(expected, LitPixels()), "");
}

TEST_F(BarTest, FootModeIgnoresTheSign) {
  Chart(0, 0, 3, 99, 0, 0, 1, 99);
  BarChart(Values({-5, 5}), 2, true, 3);
  Pixels expected;  // no base line: the bars stand on the window's last row
  AddBlock(expected, 0, 94, 16, 94);
  AddBlock(expected, 16, 94, 31, 94);
  AddBlock(expected, 0, 95, 0, 99);
  AddBlock(expected, 16, 95, 16, 99);
  AddBlock(expected, 31, 95, 31, 99);
  AddHatch(expected, 0, 94, 16, 99, 3);
  AddHatch(expected, 16, 94, 31, 99, -3);
  EXPECT_EQ(Difference(expected, LitPixels()), "");
}

TEST_F(BarTest, FootModeInAFlippedWorldHangsFromTheFirstRowUnhatched) {
  // World y 99 down to 0 on rows 0 to 99: scale Y < 0, so the foot is row 0.
  Chart(0, 0, 3, 99, 0, 99, 1, 0);
  BarChart(Values({5, 5}), 2, true, 3);
  Pixels expected;
  AddBlock(expected, 0, 5, 31, 5);
  for (int x : {0, 16, 31}) AddBlock(expected, x, 0, x, 4);
  EXPECT_EQ(Difference(expected, LitPixels()), "");
}

TEST_F(BarTest, OffsetYTenAndAHalfTruncatesBaseAfterAndTopBeforeMirroring) {
  // Rows 10 to 179, world y -0.5 to 168.5: scale Y 1, offset Y 10.5.
  Chart(7, 10, 71, 179, 0, -0.5, 42, 168.5);
  ASSERT_DOUBLE_EQ(Kit.windows.ActiveView.offset_y, 10.5);
  BarChart(Values({0, 0}), -2, false, 0);
  Pixels expected;
  AddBlock(expected, 56, 178, 575, 178);  // base line: T(189 - 10.5) = 178
  AddBlock(expected, 56, 179, 575, 179);  // tops: 189 - T(10.5) = 179
  EXPECT_EQ(Difference(expected, LitPixels()), "");
  Clear();
  BarChart(Values({0, 0}), -2, true, 3);
  AddHatch(expected, 56, 178, 316, 179, 3);
  AddHatch(expected, 316, 178, 575, 179, -3);
  EXPECT_EQ(Difference(expected, LitPixels()), "");
}

TEST_F(BarTest, FewerThanTwoBarsAreAnError) {
  Chart(0, 0, 3, 99, 0, 0, 1, 99);
  for (std::int16_t n : {1, 0, -1}) {
    Kit.errors.LastKitError = -1;
    const std::int16_t style = Kit.lines.LineStyle;
    BarChart(Values({10, 20}), n, true, 3);
    EXPECT_EQ(Kit.errors.LastKitError, 4) << n;
    EXPECT_EQ(Kit.lines.LineStyle, style);
    EXPECT_TRUE(LitPixels().empty()) << n;
  }
  Kit.errors.LastKitError = -1;
  BarChart(Values({10, 20}), 2, true, 3);
  EXPECT_EQ(Kit.errors.LastKitError, -1);
  EXPECT_FALSE(LitPixels().empty());
}

TEST_F(BarTest, MoreBarsThanRowsDrawTheHundredRows) {
  Chart(0, 0, 79, 199, 0, 0, 1, 199);
  std::vector<double> ys;
  for (int i = 0; i < 100; ++i) ys.push_back(i % 7 * 20);
  const PlotPoints points = Values(ys);
  BarChart(points, -100, true, 3);
  const Pixels hundred = LitPixels();
  for (std::int16_t n : {-101, -150, -32768}) {
    Clear();
    BarChart(points, n, true, 3);
    EXPECT_EQ(Difference(hundred, LitPixels()), "") << n;
  }
  Clear();
  BarChart(points, 100, true, 3);
  const Pixels foot = LitPixels();
  Clear();
  BarChart(points, 32767, true, 3);
  EXPECT_EQ(Difference(foot, LitPixels()), "");
}

TEST_F(BarTest, BarsBeyondTheWindowAndTheRasterAreCutAtTheRasterOnly) {
  // World y 0 to 12.4375 on the whole screen (scale Y 16): a value of 20
  // reaches row -121, -20 row 519, 1e6 the limit; nothing is clipped to the
  // window, and what lies off the raster is not drawn.
  Chart(0, 0, 79, 199, 0, 0, 1, 12.4375);
  BarChart(Values({20, -20, 1e6, 5}), -4, true, 3);
  const int edges[] = {0, 160, 319, 479, 639};  // width 639: 159 each, bars 1, 3, 4 widened
  Pixels expected;
  AddBlock(expected, 0, 199, 639, 199);
  for (int k : {0, 1, 2, 3}) AddBlock(expected, edges[k], 0, edges[k], 199);  // sides off the top
  AddHatch(expected, edges[0], -121, edges[1], 199, 3);
  AddHatch(expected, edges[1], 199, edges[2], 519, -3);  // bar 2 hangs off the bottom
  AddHatch(expected, edges[2], 199 - 32767, edges[3], 199, 3);
  AddOutline(expected, edges[3], 119, edges[4], 199);
  AddHatch(expected, edges[3], 119, edges[4], 199, -3);
  EXPECT_EQ(Difference(expected, LitPixels()), "");
}

// Rows 20 to 160 in a world of y 0 to 10 (scale Y 14, offset Y 20): the
// base line is row 160. A top of 180 - T(14 v + 20) beyond 32767 saturates,
// so the bar hangs from the base line to the raster's bottom edge, where in
// 16 bits it would wrap round to a bar that rises to the top edge.
TEST_F(BarTest, BarsTooLongForSixteenBitsRunToTheRastersEdgeOnTheirOwnSide) {
  for (const double hanging : {-1e9, -2330.0}) {  // T = -32767, the limit; T = -32600, wrapping short of it
    SCOPED_TRACE(hanging);
    Chart(0, 20, 3, 160, 0, 0, 1, 10);
    Clear();
    BarChart(Values({hanging, 1e9}), -2, true, 3);
    Pixels expected;
    AddBlock(expected, 0, 160, 31, 160);  // the base line; width 31 gives bars 0-16 and 16-31
    AddBlock(expected, 0, 160, 0, 199);   // bar 1 hangs down off the raster
    AddBlock(expected, 16, 160, 16, 199);
    AddHatch(expected, 0, 160, 16, 32767, 3);
    AddBlock(expected, 16, 0, 16, 160);  // bar 2 rises off it
    AddBlock(expected, 31, 0, 31, 160);
    AddHatch(expected, 16, 180 - 32767, 31, 160, -3);
    EXPECT_EQ(Difference(expected, LitPixels()), "");
  }
}

TEST_F(BarTest, BarsAndHatchingFarOffTheRasterWriteNothingOutsideIt) {
  // Every write is checked by the sanitizer build; here the picture is
  // also what stays on the raster.
  Chart(0, 0, 79, 199, 0, 0, 1, 1e-3);
  BarChart(Values({1e9, -1e9, 1e9, -1e9}), -4, true, 41);
  BarChart(Values({1e9, -1e9, 1e9, -1e9}), 4, true, -41);
  Clear();
  Kit.windows.PixelMode = true;
  HatchArea(600, 190, 700, 300, 1);
  HatchArea(-100, -100, 20, 20, -1);
  Kit.windows.PixelMode = false;
  Pixels expected;
  AddHatch(expected, 600, 190, 700, 300, 1);
  AddHatch(expected, -100, -100, 20, 20, -1);
  EXPECT_EQ(Difference(expected, LitPixels()), "");
}

TEST_F(BarTest, BarChartLeavesTheKitAsItWas) {
  Chart(7, 10, 71, 179, 0, 0, 42, 25);
  ChooseLineStyle(2);
  Kit.lines.PatternIndex = 3;
  const ViewRecord view = Kit.windows.ActiveView;
  BarChart(Values({3, 5, 7}), -3, true, 3);
  EXPECT_EQ(Kit.lines.LineStyle, 2);
  EXPECT_EQ(Kit.lines.PatternIndex, 7);  // the kept style chosen again starts over
  EXPECT_FALSE(Kit.windows.PixelMode);
  EXPECT_TRUE(Kit.windows.Clipping);
  EXPECT_FALSE(Kit.windows.ViewInPixels);
  EXPECT_EQ(Kit.raster.Ink, 255);
  EXPECT_EQ(Kit.windows.ActiveView.first_column, view.first_column);
  EXPECT_EQ(Kit.windows.ActiveView.last_column, view.last_column);
  EXPECT_EQ(Kit.windows.ActiveView.first_row, view.first_row);
  EXPECT_EQ(Kit.windows.ActiveView.last_row, view.last_row);
  EXPECT_EQ(Kit.windows.ActiveView.offset_y, view.offset_y);
}

TEST_F(BarTest, BarsUseTheSolidStyleWhateverIsChosen) {
  Chart(0, 0, 3, 99, 0, 0, 1, 99);
  BarChart(Values({10, 30}), -2, true, 3);
  const Pixels solid = LitPixels();
  Clear();
  ChooseLineStyle(1);
  BarChart(Values({10, 30}), -2, true, 3);
  EXPECT_EQ(Difference(solid, LitPixels()), "");
}

// Hatching.

struct HatchCase {
  int left, top, right, bottom, d;
};

TEST_F(BarTest, HatchLinesFollowTheirGeometry) {
  const HatchCase cases[] = {
      {10, 10, 14, 30, -3},  {10, 10, 14, 30, 3},    {0, 0, 13, 30, 3},      {56, 10, 69, 179, -3},
      {100, 50, 140, 52, 2}, {100, 50, 140, 52, -2}, {200, 20, 260, 120, 5}, {300, 20, 301, 40, -1},
      {5, 5, 5, 50, 3},      {5, 5, 50, 5, 3},       {5, 50, 50, 5, 3},      {400, 100, 500, 150, 0},
  };
  for (const HatchCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.left << "," << c.top << "-" << c.right << "," << c.bottom << " d " << c.d);
    Clear();
    HatchLines(static_cast<std::int16_t>(c.left), static_cast<std::int16_t>(c.top), static_cast<std::int16_t>(c.right),
               static_cast<std::int16_t>(c.bottom), c.d);
    Pixels expected;
    AddHatch(expected, c.left, c.top, c.right, c.bottom, c.d);
    const Pixels lit = LitPixels();
    EXPECT_EQ(Difference(expected, lit), "");
    for (const Pixel& px : lit) {
      EXPECT_TRUE(px.first >= c.left && px.first <= c.right && px.second >= c.top && px.second <= c.bottom);
      if (c.d > 0) {
        EXPECT_NE(px.second, c.top) << "rising lines leave the top row bare";
      } else {
        EXPECT_NE(px.second, c.bottom) << "falling lines leave the bottom row bare";
      }
    }
  }
}

TEST_F(BarTest, FallingLinesCanStopShortOfTheBottomLeftCorner) {
  HatchLines(10, 10, 14, 30, -3);
  for (int y = 28; y <= 30; ++y)
    for (int x = 10; x <= 14; ++x) EXPECT_FALSE(Lit(x, y)) << x << "," << y;
  EXPECT_TRUE(Lit(13, 27) && Lit(14, 27));  // the last line ends there
}

TEST_F(BarTest, HatchLinesPutTheViewBack) {
  Chart(7, 10, 71, 179, 0, 0, 42, 25);
  const ViewRecord view = Kit.windows.ActiveView;
  ChooseLineStyle(0);
  Kit.windows.PixelMode = false;
  Kit.windows.Clipping = false;
  HatchLines(100, 50, 140, 90, 3);
  EXPECT_FALSE(Kit.windows.PixelMode);
  EXPECT_FALSE(Kit.windows.Clipping);
  EXPECT_FALSE(Kit.windows.ViewInPixels);
  EXPECT_EQ(Kit.windows.ActiveView.first_column, view.first_column);
  EXPECT_EQ(Kit.windows.ActiveView.last_column, view.last_column);
  EXPECT_EQ(Kit.windows.ActiveView.first_row, view.first_row);
  EXPECT_EQ(Kit.windows.ActiveView.last_row, view.last_row);
}

TEST_F(BarTest, HatchAreaInWorldUnitsIsCutToTheWindowWhileClipping) {
  // Window columns 1 to 5 (pixels 8 to 47), rows 20 to 60, with a world
  // that maps each world unit onto one pixel.
  Chart(1, 20, 5, 60, 8, 20, 47, 60);
  HatchArea(0, 0, 100, 100, 3);
  Pixels expected;
  AddHatch(expected, 8, 20, 47, 60, 3);
  EXPECT_EQ(Difference(expected, LitPixels()), "");
  EXPECT_FALSE(Kit.windows.PixelMode);
  Clear();
  Kit.windows.Clipping = false;
  HatchArea(0, 0, 100, 100, -4.9);  // the spacing is truncated too
  expected.clear();
  AddHatch(expected, 0, 0, 100, 100, -4);
  EXPECT_EQ(Difference(expected, LitPixels()), "");
  Kit.windows.Clipping = true;
}

TEST_F(BarTest, HatchAreaInPixelsIsNotCut) {
  Chart(1, 20, 5, 60, 8, 20, 47, 60);
  Kit.windows.PixelMode = true;
  HatchArea(0.9, 0.9, 100.9, 100.9, 3.9);
  Kit.windows.PixelMode = false;
  Pixels expected;
  AddHatch(expected, 0, 0, 100, 100, 3);
  EXPECT_EQ(Difference(expected, LitPixels()), "");
}

}  // namespace
