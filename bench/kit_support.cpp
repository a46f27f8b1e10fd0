// SPDX-License-Identifier: GPL-2.0-or-later
#include "bench/kit_support.h"

#include <cstdlib>

#include "bench/bench_support.h"
#include "chartkit/errors.h"
#include "chartkit/raster.h"
#include "chartkit/start.h"

namespace benchsupport {

// Brackets a benchmark's use of the chart kit: environment and folder are set before graphics
// starts, and the off-screen buffer is released before graphics ends.
void UseHeadlessDisplay() {
  setenv("GAINCHART_DISPLAY", "headless", 1);
  unsetenv("GAINCHART_SCREENSHOT");
}

void StartKit() {
  UseHeadlessDisplay();
  // InitGraphic reads its files from the current directory, so this comes first.
  EnterRunFolder();
  chartkit::KitStartUp();
  chartkit::InitGraphic();
  chartkit::ErrorHaltOff();
  chartkit::ErrorMessagesOff();
}

void EndKit() {
  chartkit::ReleaseOffscreen();
  chartkit::EndGraphic();
}

}  // namespace benchsupport
