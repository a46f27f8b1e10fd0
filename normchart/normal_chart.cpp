// SPDX-License-Identifier: GPL-2.0-or-later
#include "normchart/normal_chart.h"

#include <string>

#include "chartkit/errors.h"
#include "chartkit/raster.h"
#include "chartkit/start.h"
#include "chartkit/text.h"
#include "chartkit/windows.h"

namespace normchart {

using namespace chartkit;

const std::array<double, NormalGainEntries> NormalGainTable{
    0.0,  0.1,  0.1,  0.3,  0.4,  0.5,  0.8,  1.0,  1.2,  1.8,   // 1-10
    2.1,  2.5,  3.0,  3.6,  4.4,  5.1,  6.0,  7.0,  7.9,  8.7,   // 11-20
    9.5,  10.3, 11.2, 12.2, 13.0, 13.9, 14.6, 15.3, 16.1, 17.0,  // 21-30
    17.8, 18.4, 19.2, 20.0, 21.0, 21.9, 22.6, 23.0, 23.7, 24.0,  // 31-40
    24.5, 25.0,                                                  // 41-42
};

PlotPoints GainPoints{};

namespace {

constexpr bool Hatched = true;
constexpr std::int16_t HatchSpacing = 3;
constexpr std::int16_t TextScale = 1;

// The labels stand in world 1, thousandths of the whole screen across and
// down (x 1000 is column 639, y 1000 row 199).
constexpr double LabelWorldSize = 1000;
// "WEEK" under the middle of the week labels, near the bottom edge.
constexpr double WeekTitleX = 490, WeekTitleY = 975;
// "POUNDS" down the left edge, a letter every 30.
constexpr double PoundsTitleX = 20, PoundsTitleTop = 400, PoundsTitleStep = 30;
// The pound labels "25" to "0" beside the chart, from y 50 down to 900.
constexpr double PoundLabelX = 60, PoundLabelTop = 50, PoundLabelStep = 34;
// The week labels "0" to "40" under the base line, one every 39 across from
// x 91, the two-digit ones from "18" on shifted 3 further right.
constexpr int WeekLabelLeft = 91, WeekLabelStep = 39, WeekLabelShift = 3;
constexpr double WeekLabelY = 930;

// Window 2 holds the bars: byte columns 7 to 71, rows 0 to 179 (ten of them
// become the caption band), in world 2 of 42 weeks by 25 pounds.
constexpr std::int16_t ChartWindow = 2, ChartWorld = 2, LabelWindow = 1, LabelWorld = 1;
constexpr double ChartWeeks = 42, ChartPounds = 25;
// The prompt, in world 2 once the bars are drawn: inside the chart, above the
// first weeks' short bars.
constexpr double PromptWeek = 7, PromptPounds = 8;
constexpr std::int16_t Bars = 40;           // weeks 1 to 40 (negative: bars on the base line)
constexpr std::uint8_t ChartInkColor = 10;  // light green
constexpr std::uint8_t Cleared = 0;         // the pattern of an empty window

void DrawAxisTitles() {
  PutTextAtWorld(WeekTitleX, WeekTitleY, TextScale, "WEEK");
  const char* letters[] = {"P", "O", "U", "N", "D", "S"};
  for (int i = 0; i < 6; ++i) PutTextAtWorld(PoundsTitleX, PoundsTitleTop + PoundsTitleStep * i, TextScale, letters[i]);
}

// "25" down to "0"; the values 9 to 1 carry a leading zero.
void DrawPoundLabels() {
  for (int i = 0; i <= 25; ++i) {
    const int v = 25 - i;
    std::string label = std::to_string(v);
    if (v >= 1 && v <= 9) label = "0" + label;
    PutTextAtWorld(PoundLabelX, PoundLabelTop + PoundLabelStep * i, TextScale, label);
  }
}

// "0" to "40" in steps of 2; the shift, once taken at "18", is never reset.
void DrawWeekLabels() {
  int shift = 0;
  for (int i = 0; i <= 20; ++i) {
    const int v = 2 * i;
    if (v >= 18 && v <= 43) shift = WeekLabelShift;
    PutTextAtWorld(WeekLabelStep * i + WeekLabelLeft + shift, WeekLabelY, TextScale, std::to_string(v));
  }
}

}  // namespace

void DrawNormalChart() {
  for (int i = 0; i < NormalGainEntries; ++i) GainPoints[i].y = NormalGainTable[i];
  InitGraphic();
  ErrorHaltOff();
  ErrorMessagesOff();
  SetInkColor(ChartInkColor);
  FillWindowPattern(Cleared);  // window 1 is the whole screen after the start
  CaptionsOn();
  SetWindowArea(LabelWindow, 0, 0, 79, 199);
  SetWindowArea(ChartWindow, 7, 0, 71, 179);
  SetWindowCaption(ChartWindow, "Normal Weight Gain");
  SetWorldArea(ChartWorld, 0, 0, ChartWeeks, ChartPounds);
  SetWorldArea(LabelWorld, 0, 0, LabelWorldSize, LabelWorldSize);
  UseWorld(LabelWorld);
  UseWindow(LabelWindow);
  DrawAxisTitles();
  DrawPoundLabels();
  DrawWeekLabels();
  UseWorld(ChartWorld);
  UseWindow(ChartWindow);
  FrameWindow();
  BarChart(GainPoints, -Bars, Hatched, HatchSpacing);
  PutTextAtWorld(PromptWeek, PromptPounds, TextScale, Prompt);
}

}  // namespace normchart
