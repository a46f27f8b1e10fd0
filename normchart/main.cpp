// normchart: shows the reference chart "Normal Weight Gain", waits for a
// key and returns to a cleared text screen.
#include "chartkit/raster.h"
#include "chartkit/start.h"
#include "normchart/normal_chart.h"
#include "platform/console/console.h"
#include "platform/keyboard/keyboard.h"
#include "platform/runtime/ending.h"

int main() {
  platform::StartRunTime();
  chartkit::KitStartUp();
  normchart::DrawNormalChart();
  while (!platform::KeyPressed()) {
  }
  platform::ReadKey();  // any key ends the wait, and is consumed
  chartkit::ReleaseOffscreen();
  chartkit::EndGraphic();
  platform::ConsoleTextBackground(0);
  platform::ConsoleClearScreen();
  platform::EndProgram(0);
}
