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

}  // namespace
