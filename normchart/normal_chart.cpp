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

void DrawAxisTitles() {
  PutTextAtWorld(490, 975, 1, "WEEK");
  const char* letters[] = {"P", "O", "U", "N", "D", "S"};
  for (int i = 0; i < 6; ++i) PutTextAtWorld(20, 400 + 30 * i, 1, letters[i]);
}

// "25" down to "0"; the values 9 to 1 carry a leading zero.
void DrawPoundLabels() {
  for (int i = 0; i <= 25; ++i) {
    const int v = 25 - i;
    std::string label = std::to_string(v);
    if (v >= 1 && v <= 9) label = "0" + label;
    PutTextAtWorld(60, 50 + 34 * i, 1, label);
  }
}

// "0" to "40" in steps of 2; from "18" on every label sits 3 units further
// right.
void DrawWeekLabels() {
  int shift = 0;
  for (int i = 0; i <= 20; ++i) {
    const int v = 2 * i;
    if (v >= 18 && v <= 43) shift = 3;
    PutTextAtWorld(39 * i + 91 + shift, 930, 1, std::to_string(v));
  }
}

}  // namespace

void DrawNormalChart() {
  for (int i = 0; i < NormalGainEntries; ++i) GainPoints[i].y = NormalGainTable[i];
  InitGraphic();
  ErrorHaltOff();
  ErrorMessagesOff();
  SetInkColor(10);
  FillWindowPattern(0);
  CaptionsOn();
  SetWindowArea(1, 0, 0, 79, 199);
  SetWindowArea(2, 7, 0, 71, 179);
  SetWindowCaption(2, "Normal Weight Gain");
  SetWorldArea(2, 0, 0, 42, 25);
  SetWorldArea(1, 0, 0, 1000, 1000);
  UseWorld(1);
  UseWindow(1);
  DrawAxisTitles();
  DrawPoundLabels();
  DrawWeekLabels();
  UseWorld(2);
  UseWindow(2);
  FrameWindow();
  BarChart(GainPoints, -40, Hatched, HatchSpacing);
  PutTextAtWorld(7, 8, 1, Prompt);
}

}  // namespace normchart
