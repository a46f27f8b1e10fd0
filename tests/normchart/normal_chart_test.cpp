// SPDX-License-Identifier: GPL-2.0-or-later
// The whole screen of normchart, pixel by pixel, from the chart's tables:
// labels at their pens, the caption band and its ring, the reduced window's
// frame, every bar with its hatch lines, and the prompt.
#include "normchart/normal_chart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "chartkit/errors.h"
#include "chartkit/raster.h"
#include "chartkit/start.h"
#include "chartkit/text.h"
#include "chartkit/windows.h"
#include "platform/video/video.h"
#include "tests/chartkit/kit_support.h"

namespace {

using namespace kittest;

struct Label {
  int x, y;
  int length;
};

// Pens of every label (world 1 on window 1), from the chart's table.
std::vector<Label> Labels() {
  std::vector<Label> labels{{313, 194, 4}};                                   // WEEK
  for (int row : {79, 85, 91, 97, 103, 109}) labels.push_back({12, row, 1});  // P O U N D S
  const int pound_rows[] = {9,  16,  23,  30,  37,  43,  50,  57,  64,  70,  77,  84,  91,
                            97, 104, 111, 118, 124, 131, 138, 145, 152, 158, 165, 172, 179};
  for (int i = 0; i <= 25; ++i) labels.push_back({38, pound_rows[i], i == 25 ? 1 : 2});  // 25 ... 01, 0
  const int week_columns[] = {58,  83,  107, 132, 157, 182, 207, 232, 257, 284, 309,
                              334, 359, 384, 408, 433, 458, 483, 508, 533, 558};
  for (int i = 0; i <= 20; ++i) labels.push_back({week_columns[i], 185, 2 * i < 10 ? 1 : 2});  // 0 ... 40
  labels.push_back({142, 64, 25});  // the prompt, in world 2 on the reduced window 2
  return labels;
}

struct Bar {
  int left, right, top;
};

// The normal gain of weeks 1 to 40 in tenths of a pound.
constexpr int GainTenths[40] = {0,   1,   1,   3,   4,   5,   8,   10,  12,  18,  21,  25,  30,  36,
                                44,  51,  60,  70,  79,  87,  95,  103, 112, 122, 130, 139, 146, 153,
                                161, 170, 178, 184, 192, 200, 210, 219, 226, 230, 237, 240};

// Bar k: columns 56-69, 69-81, then 13 wide from 81; top row 179 - T(6.76 v),
// with 6.76 v = 169 x (10 v) / 250 worked in integers.
std::vector<Bar> Bars() {
  std::vector<Bar> bars;
  for (int k = 1; k <= 40; ++k) {
    const int top = 179 - 169 * GainTenths[k - 1] / 250;
    if (k == 1) bars.push_back({56, 69, top});
    else if (k == 2) bars.push_back({69, 81, top});
    else bars.push_back({81 + 13 * (k - 3), 94 + 13 * (k - 3), top});
  }
  return bars;
}

// The caption's 18 cells from column 263, rows 2 to 7.
Pixels CaptionCells() {
  Pixels p;
  AddTextCells(p, 263, 3, 1, 18);
  return p;
}

Pixels LabelCells() {
  Pixels p;
  for (const Label& l : Labels()) AddTextCells(p, l.x, l.y, 1, l.length);
  return p;
}

// Everything but the glyphs: the band, ring, frame, bars and hatching.
Pixels ChartWithoutText() {
  Pixels p;
  AddBlock(p, 57, 1, 574, 8);       // band inside its unlit ring
  AddOutline(p, 56, 10, 575, 179);  // the reduced window's frame; its bottom is the base line
  const std::vector<Bar> bars = Bars();
  for (int k = 1; k <= 40; ++k) {
    const Bar& b = bars[k - 1];
    AddBlock(p, b.left, b.top, b.right, b.top);
    if (b.top < 179) {
      AddBlock(p, b.left, b.top + 1, b.left, 179);
      AddBlock(p, b.right, b.top + 1, b.right, 179);
      AddHatch(p, b.left, b.top, b.right, 179, k % 2 == 1 ? 3 : -3);
    }
  }
  return p;
}

// A PBM of the screen beside the test's output, to look at on a mismatch.
void WriteScreen(const std::string& name) {
  std::ofstream out(name + ".pbm");
  out << "P1\n640 200\n";
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 640; ++x) out << (Lit(x, y) ? '1' : '0');
    out << '\n';
  }
}

class NormalChartTest : public testing::Test {
 protected:
  void Draw(const std::vector<std::uint8_t>& font) {
    Install({KitFiles(font)});
    normchart::DrawNormalChart();
  }
  void TearDown() override { Reset(); }
};

// The bars of the chart's worked example, on the screen: each top row lit
// from the bar's left side to its right, nothing of the bar above it; and
// the oracle the whole-screen tests build their bars from agrees.
TEST_F(NormalChartTest, TheBarsStandWhereTheChartsTableSays) {
  Draw(SolidFont());
  const std::vector<Bar> bars = Bars();
  const struct {
    int k, left, right, top;
  } rows[] = {{1, 56, 69, 179},    {2, 69, 81, 179},   {3, 81, 94, 179},  {4, 94, 107, 177},
              {10, 172, 185, 167}, {25, 367, 380, 92}, {40, 562, 575, 17}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.k);
    for (int x = r.left; x <= r.right; ++x) EXPECT_TRUE(Lit(x, r.top)) << x;
    for (int x = r.left + 1; x < r.right; ++x) EXPECT_FALSE(Lit(x, r.top - 1)) << x;
    EXPECT_EQ(bars[r.k - 1].left, r.left);
    EXPECT_EQ(bars[r.k - 1].right, r.right);
    EXPECT_EQ(bars[r.k - 1].top, r.top);
  }
}

TEST_F(NormalChartTest, TheWholeScreenWithASolidFont) {
  Draw(SolidFont());
  Pixels expected = ChartWithoutText();
  for (const Pixel& px : LabelCells()) expected.insert(px);
  for (const Pixel& px : CaptionCells()) expected.erase(px);
  const std::string difference = Difference(expected, LitPixels());
  if (!difference.empty()) WriteScreen("normchart_solid_font");
  EXPECT_EQ(difference, "");
}

TEST_F(NormalChartTest, TheWholeScreenWithTheKitsFontOutsideTheGlyphCells) {
  Draw(BuiltFile("4x6.fon"));
  const Pixels labels = LabelCells(), caption = CaptionCells();
  const Pixels chart = ChartWithoutText();
  Pixels expected, actual;
  for (const Pixel& px : LitPixels())
    if (!labels.count(px) && !caption.count(px)) actual.insert(px);
  for (const Pixel& px : chart)
    if (!caption.count(px)) expected.insert(px);
  EXPECT_EQ(Difference(expected, actual), "");
  // Inside the cells: every label lights some pixels and the caption clears
  // some, and nothing else is touched there.
  std::size_t label_pixels = 0, caption_cleared = 0;
  for (const Pixel& px : labels) label_pixels += Lit(px.first, px.second);
  for (const Pixel& px : caption) caption_cleared += !Lit(px.first, px.second);
  EXPECT_GT(label_pixels, 200u);
  EXPECT_GT(caption_cleared, 100u);
  EXPECT_LT(caption_cleared, caption.size());
}

TEST_F(NormalChartTest, TheKitIsLeftAsTheChartNeedsIt) {
  Draw(SolidFont());
  using namespace chartkit;
  EXPECT_EQ(Kit.errors.LastKitError, -1) << "no step of the chart is a kit error";
  EXPECT_FALSE(Kit.errors.ErrorHalt);
  EXPECT_FALSE(Kit.errors.ErrorMessages);
  EXPECT_EQ(platform::VideoForeground(), 10);
  EXPECT_EQ(platform::VideoGetMode(), platform::VideoModeGraphics);
  EXPECT_EQ(Kit.windows.ActiveWindow, 2);
  EXPECT_EQ(Kit.windows.WindowTable[1].first_row, 10);
  EXPECT_TRUE(Kit.windows.WindowTable[1].band_drawn);
  EXPECT_EQ(Kit.windows.WindowTable[1].caption, "Normal Weight Gain");
  for (int i = 0; i < 42; ++i) EXPECT_EQ(normchart::GainPoints[i].y, normchart::NormalGainTable[i]);
}

TEST_F(NormalChartTest, TheXValuesOfThePointsPlayNoPart) {
  Draw(SolidFont());
  const Pixels plain = LitPixels();
  Reset();
  for (auto& p : normchart::GainPoints) p.x = std::numeric_limits<double>::quiet_NaN();
  normchart::GainPoints[0].x = 1e300;
  Draw(SolidFont());
  EXPECT_EQ(Difference(plain, LitPixels()), "");
}

}  // namespace
