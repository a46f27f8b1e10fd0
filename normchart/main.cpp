// SPDX-License-Identifier: GPL-2.0-or-later
// normchart: shows the reference chart "Normal Weight Gain", waits for a
// key and returns to a cleared text screen.
#include "chartkit/raster.h"
#include "chartkit/start.h"
#include "normchart/normal_chart.h"
#include "platform/console/console.h"
#include "platform/display/display.h"
#include "platform/keyboard/keyboard.h"
#include "platform/runtime/ending.h"
#include "platform/runtime/options.h"

namespace {

const char Help[] =
    "Usage: normchart\n"
    "Shows the reference chart \"Normal Weight Gain\" on a 640 by 200 screen,\n"
    "with the kit files found in the current folder (4x6.fon, 8x8.FON,\n"
    "Error.msg), and waits for a key.\n"
    "\n"
    "Environment: GAINCHART_DISPLAY=window|headless|terminal chooses the display;\n"
    "GAINCHART_SCREENSHOT=PATH writes the screen as a PNG at every key wait.\n"
    "Exit codes: 0 shown, 1 no display or a kit error ended it, 100 a short\n"
    "font file, 203 no memory. See normchart(1).\n";

}  // namespace

int main(int argc, char** argv) {
  platform::AnswerStandardOptions(argc, argv, "normchart", Help);
  platform::StartRunTime();
  platform::SetDisplayTitle("normchart: Normal Weight Gain");
  chartkit::KitStartUp();
  normchart::DrawNormalChart();
  while (!platform::KeyPressed()) {}
  platform::ReadKey();  // any key ends the wait, and is consumed
  chartkit::ReleaseOffscreen();
  chartkit::EndGraphic();
  platform::ConsoleTextBackground(0);
  platform::ConsoleClearScreen();
  platform::EndProgram(0);
}
