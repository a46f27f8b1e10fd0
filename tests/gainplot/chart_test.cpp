// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <map>

#include "gainplot/gain_chart.h"
#include "gainplot/records.h"
#include "gainplot/settings.h"
#include "platform/graph/default_font.h"
#include "platform/graph/graph.h"
#include "tests/platform/graph_fixture.h"

using namespace platform;
using gainplot::ChartLayout;
using gainplot::PlotterSettings;

namespace {

constexpr double Base = 120;

// The positions that follow from the screen size.
struct ScreenCase {
  int driver;
  int max_y, origin_y, plot_height, pixels_per_unit;
  int week_row;
  std::pair<int, int> weight_title, week_title, prompt;
  int erase_y1, erase_y2;
  int lit;  // colour of the axes and the line: GetMaxColor, shown white
};

const ScreenCase Vga{VGA, 479, 431, 431, 10, 435, {3, 107}, {274, 456}, {127, 47}, 23, 95, 15};
const ScreenCase Cga{CGA, 199, 179, 179, 4, 181, {3, 44}, {274, 189}, {127, 19}, 9, 39, 1};

class Chart : public graphtest::GraphFixture, public testing::WithParamInterface<ScreenCase> {
 protected:
  void SetUp() override {
    GraphFixture::SetUp();
    gainplot::ResetPlotterState();
    Term({}, 0);
  }

  // "evday.dat" with the given gains above Base (other days at Base).
  void Term(const std::map<int, double>& gains, int days) {
    std::vector<std::uint8_t> diary(281 * diary::RecordSize, 0);
    for (int d = 0; d <= 280; ++d) {
      Real6 weight{};
      const auto gain = gains.find(d);
      ASSERT_TRUE(DoubleToReal6(Base + (gain == gains.end() ? 0 : gain->second), weight));
      std::copy(weight.begin(), weight.end(), diary.begin() + static_cast<long>(d * diary::RecordSize));
    }
    files["evday.dat"] = diary;
    PlotterSettings.DriverNumber = static_cast<std::int16_t>(GetParam().driver);
    PlotterSettings.BaseWeight = Base;
    PlotterSettings.DayCount = static_cast<std::int16_t>(days);
  }

  void DrawChart() {
    Start(GetParam().driver);
    gainplot::DrawFrame();
    gainplot::DrawScales();
    gainplot::DrawTitles();
    gainplot::DrawGainCurve();
  }

  // Column and row of a day's point.
  std::pair<int, int> Point(int day, double gain) const {
    return {2 * day + 63, GetParam().origin_y - static_cast<int>(GetParam().pixels_per_unit * gain)};
  }

  // Lit pixels of the plot area (right of the axis, above it) outside the prompt.
  static int PlotPixels(int x1, int x2) {
    const ScreenCase& s = GetParam();
    int count = 0;
    for (int y = 0; y < s.origin_y; ++y)
      for (int x = x1; x <= x2; ++x) {
        const bool prompt =
            x >= s.prompt.first && x < s.prompt.first + 27 * 8 && y >= s.prompt.second && y < s.prompt.second + 8;
        count += !prompt && GetPixel(x, y) != 0;
      }
    return count;
  }
};

TEST_P(Chart, LayoutFollowsTheScreenSize) {
  DrawChart();
  const ScreenCase& s = GetParam();
  EXPECT_EQ(ChartLayout.MaxX, 639);
  EXPECT_EQ(ChartLayout.MaxY, s.max_y);
  EXPECT_EQ(ChartLayout.OriginX, 63);
  EXPECT_EQ(ChartLayout.OriginY, s.origin_y);
  EXPECT_EQ(ChartLayout.PlotWidth, 576);
  EXPECT_EQ(ChartLayout.PlotHeight, s.plot_height);
  EXPECT_EQ(ChartLayout.PixelsPerDay, 2);
  EXPECT_EQ(ChartLayout.PixelsPerUnit, s.pixels_per_unit);
}

TEST_P(Chart, AxesRunFromTheOriginToTheTopAndTheRightEdge) {
  DrawChart();
  const ScreenCase& s = GetParam();
  for (int y = 0; y <= s.origin_y; ++y) EXPECT_EQ(GetPixel(63, y), s.lit) << y;
  for (int x = 63; x <= 639; ++x) EXPECT_EQ(GetPixel(x, s.origin_y), s.lit) << x;
  EXPECT_EQ(GetPixel(62, s.origin_y), 0);
  EXPECT_EQ(GetPixel(63, s.origin_y + 1), 0);
  EXPECT_EQ(PlotPixels(64, 639), 0);  // no ticks, no grid, no line
}

TEST_P(Chart, WeekNumbersStartAtTheirDays) {
  DrawChart();
  const ScreenCase& s = GetParam();
  const int colour = s.lit == 1 ? 1 : 3;
  for (int k = 0; k <= 20; ++k) {
    const int x = 28 * k + 63;
    const auto label = LitIn(x - 3, s.week_row - 1, x + 24, s.week_row + 6, colour);
    EXPECT_GE(label.x1, x) << k;
    EXPECT_LE(label.x1, x + 3) << k;
    EXPECT_EQ(label.y1, s.week_row) << k;
    EXPECT_LE(label.x2, x + 19) << k;  // clear of the next number
  }
}

TEST_P(Chart, GainNumbersStandLeftOfTheAxis) {
  DrawChart();
  const ScreenCase& s = GetParam();
  const int colour = s.lit == 1 ? 1 : 3;
  // Never touching the axis.
  EXPECT_EQ(LitIn(40, 0, 62, s.origin_y, colour).x2 < 63, true);
  if (s.driver == VGA) {
    for (int i = 0; i <= 42; i += 2) {
      const int x = i <= 9 ? 50 : 43, y = 431 - 10 * i;
      const auto label = LitIn(x - 3, y - 1, 62, y + 12, colour);
      EXPECT_GE(label.x1, x) << i;
      EXPECT_LE(label.x1, x + 3) << i;
      EXPECT_EQ(label.y1, y) << i;
      EXPECT_LE(label.x2, 61) << i;
    }
  } else {
    // At 200 rows the numbers stand 8 rows apart and overlap: the top one and
    // the column of the one-digit numbers.
    const auto top = LitIn(40, 10, 62, 17, colour);
    EXPECT_EQ(top.y1, 11);
    EXPECT_GE(top.x1, 43);
    EXPECT_LE(top.x1, 46);
    const auto small = LitIn(44, 151, 62, 190, colour);
    EXPECT_GE(small.x1, 50);
    EXPECT_LE(small.x1, 53);
  }
}

TEST_P(Chart, TitlesStandAtTheirPoints) {
  DrawChart();
  const ScreenCase& s = GetParam();
  const int colour = s.lit == 1 ? 1 : 4;
  const auto [wx, wy] = s.weight_title;
  const auto weight = LitIn(0, 0, 41, s.max_y, colour);
  EXPECT_GE(weight.x1, wx);
  EXPECT_LE(weight.x1, wx + 2);
  EXPECT_GE(weight.y1, wy);
  EXPECT_LE(weight.y1, wy + 8);
  EXPECT_GT(weight.y2 - weight.y1, 100);  // "Weight Gain" reads upward
  const auto [tx, ty] = s.week_title;
  const int first_row = s.driver == VGA ? ty - 3 : ty + 3;  // at 200 rows the week numbers reach down to it
  const auto week = LitIn(tx - 10, first_row, 639, s.max_y, colour);
  EXPECT_GE(week.x1, tx);
  EXPECT_LE(week.x1, tx + 3);
  if (s.driver == VGA) {
    EXPECT_EQ(week.y1, ty);
  }
  EXPECT_LE(week.y2, s.max_y);
}

TEST_P(Chart, PromptReplacesTheProgressTextInTheErasedRectangle) {
  const ScreenCase& s = GetParam();
  Start(s.driver);
  gainplot::DrawFrame();
  gainplot::DrawScales();
  gainplot::DrawTitles();
  // Paint everything so that the erased rectangle shows.
  SetColor(7);
  for (int y = 0; y <= s.max_y; ++y) Line(0, y, 639, y);
  SetColor(15);  // as DrawTitles left it
  gainplot::DrawGainCurve();
  const auto [px, py] = s.prompt;
  // Nothing in the rectangle but the prompt; the prompt's first lit pixel
  // is the first lit pixel of "P" at the point.
  int first_row = 8, first_col = 8;
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c)
      if (graph_internal::DefaultFontGlyphs['P'][r] & (0x80 >> c)) {
        first_row = std::min(first_row, r);
        first_col = std::min(first_col, c);
      }
  const auto inside = LitIn(95, s.erase_y1, 511, s.erase_y2);
  EXPECT_EQ(inside.x1, px + first_col);
  EXPECT_EQ(inside.y1, py + first_row);
  EXPECT_LT(inside.x2, px + 27 * 8);  // "Wait" of the longer progress text is gone
  EXPECT_LT(inside.y2, py + 8);
  EXPECT_EQ(LitIn(95, s.erase_y1, 511, s.erase_y2, s.lit).count, inside.count);
  // The ring just outside the rectangle kept its paint.
  for (int y = s.erase_y1 - 1; y <= s.erase_y2 + 1; ++y) {
    EXPECT_NE(GetPixel(94, y), 0) << y;
    EXPECT_NE(GetPixel(512, y), 0) << y;
  }
  for (int x = 95; x <= 511; ++x) {
    EXPECT_NE(GetPixel(x, s.erase_y1 - 1), 0) << x;
    EXPECT_NE(GetPixel(x, s.erase_y2 + 1), 0) << x;
  }
}

TEST_P(Chart, OneDayWithAGainIsOneSegmentFromTheOrigin) {
  Term({{140, 12.5}}, 280);
  DrawChart();
  const auto [x, y] = Point(140, 12.5);
  if (GetParam().driver == VGA) {
    EXPECT_EQ(x, 343);
    EXPECT_EQ(y, 306);
  }
  EXPECT_EQ(GetPixel(x, y), GetParam().lit);
  // One pixel a column up to the point, climbing steadily; nothing beyond.
  int row = GetParam().origin_y;
  for (int column = 64; column <= x; ++column) {
    const auto lit = LitIn(column, GetParam().prompt.second + 8, column, GetParam().origin_y);
    EXPECT_LE(lit.y1, row) << column;
    EXPECT_EQ(lit.count, lit.y1 == GetParam().origin_y ? 1 : 2) << column;  // and the axis
    row = lit.y1;
  }
  EXPECT_EQ(row, y);
  EXPECT_EQ(PlotPixels(x + 1, 639), 0);
}

TEST_P(Chart, DaysWithoutGainAreSkipped) {
  Term({{1, 2.5}, {3, 4.25}}, 280);
  DrawChart();
  const auto p1 = Point(1, 2.5), p3 = Point(3, 4.25);
  EXPECT_EQ(GetPixel(p1.first, p1.second), GetParam().lit);
  EXPECT_EQ(GetPixel(p3.first, p3.second), GetParam().lit);
  EXPECT_EQ(PlotPixels(70, 639), 0);
  // Day 2 has no point: the segment from day 1 runs straight to day 3.
  const auto mid = LitIn(67, 0, 67, GetParam().origin_y - 1);
  EXPECT_GE(mid.y1, p3.second);
  EXPECT_LE(mid.y2, p1.second);
}

TEST_P(Chart, DayCountAbove280DrawsTheWholeTerm) {
  std::map<int, double> gains;
  for (int d = 1; d <= 280; ++d) gains[d] = 1;
  Term(gains, 300);
  DrawChart();
  EXPECT_EQ(PlotterSettings.DayCount, 280);
  const auto last = Point(280, 1);
  EXPECT_EQ(last.first, 623);
  EXPECT_EQ(GetPixel(last.first, last.second), GetParam().lit);
  EXPECT_EQ(PlotPixels(624, 639), 0);
}

TEST_P(Chart, NoDaysOrNoGainsDrawNoLine) {
  for (int days : {0, -5, 280}) {
    SCOPED_TRACE(days);
    Term({}, days);
    DrawChart();
    EXPECT_EQ(PlotPixels(64, 639), 0);
    CloseGraph();
  }
}

TEST_P(Chart, APointFarAboveTheScreenLeavesAtTheTop) {
  // 10 x 214748364.75 = 2^31 - 1 pixels above the origin: still a row.
  Term({{1, 1}, {200, 214748364.75}}, 280);
  DrawChart();
  const auto p1 = Point(1, 1);
  for (int y = 0; y <= p1.second; ++y) EXPECT_NE(GetPixel(p1.first, y), 0) << y;
  EXPECT_EQ(PlotPixels(p1.first + 1, 639), 0);
}

TEST_P(Chart, APointBeyondTheRowRangeEndsTheRunWith207) {
  Term({{5, 1e9}}, 280);  // 4e9 pixels and more: beyond 2^31 - 1
  EXPECT_EXIT(DrawChart(), testing::ExitedWithCode(207), "");
}

TEST_P(Chart, AScaledGainBeyondTheRealRangeEndsTheRunWith205) {
  Term({{5, 1.5e38}}, 280);  // 4 x 1.5e38 and more: beyond the real range
  EXPECT_EXIT(DrawChart(), testing::ExitedWithCode(205), "");
}

INSTANTIATE_TEST_SUITE_P(Screens, Chart, testing::Values(Vga, Cga), [](const testing::TestParamInfo<ScreenCase>& info) {
  return info.param.driver == VGA ? std::string("Vga640x480") : std::string("Cga640x200");
});

}  // namespace
