// SPDX-License-Identifier: GPL-2.0-or-later
// The chart kit's text and hatching: one glyph of the 4 by 6 font, a line of
// text, and hatching over a whole window.
#include <benchmark/benchmark.h>

#include "bench/kit_support.h"
#include "chartkit/bars.h"
#include "chartkit/raster.h"
#include "chartkit/text.h"
#include "chartkit/windows.h"

namespace {

using namespace chartkit;

// 'M' has pixels in every row and column of its cell. Argument: the scale.
void BM_DrawGlyph(benchmark::State& state) {
  benchsupport::StartKit();
  const auto scale = static_cast<std::uint8_t>(state.range(0));
  for (auto _ : state) {
    int x = 100, y = 100;
    DrawGlyph(x, y, scale, 'M');
    benchmark::ClobberMemory();
  }
  benchsupport::EndKit();
}
BENCHMARK(BM_DrawGlyph)->Arg(1)->Arg(4);

void BM_PutTextAtWorld(benchmark::State& state) {
  benchsupport::StartKit();
  for (auto _ : state) {
    PutTextAtWorld(100, 100, 1, "Press Space To Continue..");
    benchmark::ClobberMemory();
  }
  benchsupport::EndKit();
}
BENCHMARK(BM_PutTextAtWorld);

// Window 1 covers the whole screen after InitGraphic. Argument: the spacing.
void BM_HatchAreaFullWindow(benchmark::State& state) {
  benchsupport::StartKit();
  const Real spacing = static_cast<Real>(state.range(0));
  for (auto _ : state) {
    HatchArea(0, 0, 639, 199, spacing);
    benchmark::ClobberMemory();
  }
  benchsupport::EndKit();
}
BENCHMARK(BM_HatchAreaFullWindow)->Arg(3)->Arg(-3);

}  // namespace
