// SPDX-License-Identifier: GPL-2.0-or-later
// The gain chart on the sample term, headless: from the start of graphics to
// the wait for a key, as a run draws it (the driver file, the fonts and the
// daily records read from the folder), at 640x480 (VGA) and 640x200 (CGA),
// with the stroked fonts and with the built-in font when they are missing.
// The drawing alone, on a mode set anew, is measured apart.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench/bench_support.h"
#include "gainplot/gain_chart.h"
#include "gainplot/records.h"
#include "gainplot/settings.h"
#include "platform/graph/graph.h"

namespace {

using namespace platform;

constexpr std::int16_t Vga = 9, Cga = 1;

void Prepare(benchmark::State& state, bool stroked_fonts) {
  setenv("GAINCHART_DISPLAY", "headless", 1);
  unsetenv("GAINCHART_SCREENSHOT");
  benchsupport::EnterRunFolder(stroked_fonts);
  gainplot::ResetPlotterState();
  gainplot::ReadSettings();
  if (gainplot::PlotterSettings.DayCount != 280) state.SkipWithError("the sample term did not read");
}

bool StartGraphics(benchmark::State& state, std::int16_t driver_number) {
  std::int16_t driver = driver_number, mode = 0;
  InitGraph(driver, mode, "");
  if (GraphResult() != GrOk) {
    state.SkipWithError("InitGraph failed");
    return false;
  }
  SetGraphMode(GetMaxMode());
  return true;
}

void DrawChart() {
  gainplot::DrawFrame();
  gainplot::DrawScales();
  gainplot::DrawTitles();
  gainplot::DrawGainCurve();
}

// Arguments: driver number, stroked fonts (1) or not (0).
void BM_GainChartRun(benchmark::State& state) {
  const auto driver = static_cast<std::int16_t>(state.range(0));
  Prepare(state, state.range(1) != 0);
  for (auto _ : state) {
    if (!StartGraphics(state, driver)) break;
    DrawChart();
    benchmark::DoNotOptimize(GetPixel(0, 0));
    state.PauseTiming();
    CloseGraph();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_GainChartRun)
    ->ArgNames({"driver", "stroked"})
    ->Args({Vga, 1})
    ->Args({Vga, 0})
    ->Args({Cga, 1})
    ->Args({Cga, 0});

// The four drawing steps on a cleared screen, graphics already started.
void BM_GainChartDraw(benchmark::State& state) {
  const auto driver = static_cast<std::int16_t>(state.range(0));
  Prepare(state, state.range(1) != 0);
  if (StartGraphics(state, driver)) {
    for (auto _ : state) {
      SetGraphMode(GetMaxMode());
      DrawChart();
      benchmark::DoNotOptimize(GetPixel(0, 0));
    }
    CloseGraph();
  }
}
BENCHMARK(BM_GainChartDraw)
    ->ArgNames({"driver", "stroked"})
    ->Args({Vga, 1})
    ->Args({Vga, 0})
    ->Args({Cga, 1})
    ->Args({Cga, 0});

// Stroked text alone: the title in the sans-serif font, and a number in the
// gothic font at the chart's sizes.
void BM_OutTextStroked(benchmark::State& state) {
  Prepare(state, true);
  if (StartGraphics(state, Vga)) {
    const bool gothic = state.range(0) != 0;
    SetTextStyle(gothic ? GothicFont : SansSerifFont, HorizDir, 4);
    if (gothic) SetUserCharSize(1, 1, 1, 5);
    else SetUserCharSize(1, 2, 1, 3);
    if (GraphResult() != GrOk) state.SkipWithError("no stroked font");
    for (auto _ : state) {
      OutTextXY(100, 100, gothic ? "40" : "Week of Term");
      benchmark::DoNotOptimize(GetPixel(100, 100));
    }
    CloseGraph();
  }
}
BENCHMARK(BM_OutTextStroked)->ArgName("gothic")->Arg(0)->Arg(1);

}  // namespace
