// gainplot: draws the user's weight gain over the term from "gbw.cfg" and
// "evday.dat", waits for a key and gives the screen back. Reports through
// its exit code only.
#include "gainplot/gain_chart.h"
#include "gainplot/settings.h"
#include "platform/graph/graph.h"
#include "platform/keyboard/keyboard.h"
#include "platform/runtime/ending.h"

int main() {
  using namespace gainplot;
  platform::StartRunTime();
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
  while (!platform::KeyPressed()) {
  }  // the key stays waiting
  platform::CloseGraph();
  platform::EndProgram(0);
}
