// SPDX-License-Identifier: GPL-2.0-or-later
// gainplot: draws the user's weight gain over the term from "gbw.cfg" and
// "evday.dat", waits for a key and gives the screen back. Reports through
// its exit code only.
#include "gainplot/gain_chart.h"
#include "gainplot/settings.h"
#include "platform/graph/graph.h"
#include "platform/display/display.h"
#include "platform/keyboard/keyboard.h"
#include "platform/runtime/ending.h"
#include "platform/runtime/options.h"

namespace {

const char Help[] =
    "Usage: gainplot\n"
    "Draws the weight gain of a term from \"gbw.cfg\" and \"evday.dat\" in the\n"
    "current folder, with the driver and font files found there (*.BGI,\n"
    "SANS.CHR, GOTH.CHR), and waits for a key.\n"
    "\n"
    "Environment: GAINCHART_DISPLAY=window|headless|terminal chooses the display;\n"
    "GAINCHART_SCREENSHOT=PATH writes the screen as a PNG when the key wait starts.\n"
    "Exit codes: 0 shown (or driver 0 or -2: nothing shown), 1 graphics start\n"
    "failed, 205 and 207 damaged data. See gainplot(1).\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace gainplot;
  platform::AnswerStandardOptions(argc, argv, "gainplot", Help);
  platform::StartRunTime();
  platform::SetDisplayTitle("gainplot: Weight Gain");
  ReadSettings();
  if (PlotterSettings.DriverNumber == -2 || PlotterSettings.DriverNumber == 0) platform::EndProgram(0);
  std::int16_t driver = PlotterSettings.DriverNumber;
  std::int16_t mode = 0;
  platform::InitGraph(driver, mode, "");
  if (platform::GraphResult() != platform::GrOk) platform::EndProgram(1);
  platform::SetGraphMode(platform::GetMaxMode());
  DrawFrame();
  DrawScales();
  DrawTitles();
  DrawGainCurve();
  while (!platform::KeyPressed()) {}  // the key stays waiting
  platform::CloseGraph();
  platform::EndProgram(0);
}
