// SPDX-License-Identifier: GPL-2.0-or-later
// The chart kit's innermost loops: PlotPixel, DrawSpan, ClearScreen and
// StepLine, on the visible raster with the ink on.
#include <benchmark/benchmark.h>

#include "chartkit/lines.h"
#include "chartkit/raster.h"

namespace {

using namespace chartkit;

void Lit() {
  Kit.raster.DrawTarget = VisibleScreen();
  Kit.raster.Ink = 255;
  ChooseLineStyle(0);
}

// Every pixel of the raster, one call each.
void BM_PlotPixel(benchmark::State& state) {
  Lit();
  for (auto _ : state) {
    for (std::int16_t y = 0; y < RasterHeight; ++y)
      for (std::int16_t x = 0; x < RasterWidth; ++x) PlotPixel(x, y);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * RasterWidth * RasterHeight);
}
BENCHMARK(BM_PlotPixel);

void BM_DrawSpanFullWidth(benchmark::State& state) {
  Lit();
  std::int16_t y = 0;
  for (auto _ : state) {
    DrawSpan(0, RasterWidth - 1, y);
    y = static_cast<std::int16_t>(y == RasterHeight - 1 ? 0 : y + 1);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DrawSpanFullWidth);

void BM_ClearScreen(benchmark::State& state) {
  Lit();
  for (auto _ : state) {
    ClearScreen();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ClearScreen);

// Corner to corner: 839 candidate pixels. Argument: the line style.
void BM_StepLineDiagonal(benchmark::State& state) {
  Lit();
  ChooseLineStyle(static_cast<std::int16_t>(state.range(0)));
  for (auto _ : state) {
    StepLine(0, 0, RasterWidth - 1, RasterHeight - 1);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * (RasterWidth - 1 + RasterHeight - 1));
  ChooseLineStyle(0);
}
BENCHMARK(BM_StepLineDiagonal)->Arg(0)->Arg(1);

}  // namespace
