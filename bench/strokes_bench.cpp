// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal's stroke-keeping reduction of a 640x480 chart-like screen to
// the sizes common terminals give at 80x24: xterm's 392x294 and mlterm's
// 576x432. Paid once per picture sent (at most ten a second, none at rest).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/bench_support.h"
#include "platform/display/scale/strokes.h"

namespace {

void BM_KeepStrokes(benchmark::State& state) {
  const std::vector<std::uint8_t> frame = benchsupport::ChartLikeFrame();
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  std::vector<std::uint8_t> picture(static_cast<std::size_t>(width) * height);
  std::vector<int> spans;
  for (auto _ : state) {
    display_scale::KeepStrokes(frame.data(), 640, 480, picture.data(), width, height, spans);
    benchmark::DoNotOptimize(picture.data());
  }
}
BENCHMARK(BM_KeepStrokes)->Args({392, 294})->Args({576, 432})->Unit(benchmark::kMillisecond);

}  // namespace
