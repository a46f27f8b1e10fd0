// SPDX-License-Identifier: GPL-2.0-or-later
// The whole normchart screen drawn into the raster: every step of the
// program from the start of graphics to the wait for a key, headless.
#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include "bench/kit_support.h"
#include "chartkit/raster.h"
#include "chartkit/start.h"
#include "normchart/normal_chart.h"

namespace {

void BM_NormalChartScreen(benchmark::State& state) {
  benchsupport::UseHeadlessDisplay();
  benchsupport::EnterRunFolder();
  for (auto _ : state) {
    chartkit::KitStartUp();
    normchart::DrawNormalChart();
    benchmark::DoNotOptimize(chartkit::VisibleScreen()[0]);
    state.PauseTiming();
    benchsupport::EndKit();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_NormalChartScreen);

// The graphics start alone (display check, "Error.msg", "4x6.fon", the
// off-screen buffer, the mode switch): the part of the screen's time that
// is file reading rather than drawing.
void BM_InitGraphic(benchmark::State& state) {
  benchsupport::UseHeadlessDisplay();
  benchsupport::EnterRunFolder();
  for (auto _ : state) {
    chartkit::KitStartUp();
    chartkit::InitGraphic();
    state.PauseTiming();
    benchsupport::EndKit();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_InitGraphic);

}  // namespace
