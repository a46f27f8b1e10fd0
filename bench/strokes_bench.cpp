// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal's stroke-keeping reduction of a 640x480 chart-like screen to
// the sizes common terminals give at 80x24: xterm's 392x294 and mlterm's
// 576x432. Paid once per picture sent (at most ten a second, none at rest).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/display/scale/strokes.h"

namespace {

// Axes, a rising line and rows of digit-like marks, as a chart has.
std::vector<std::uint8_t> ChartFrame() {
  std::vector<std::uint8_t> frame(640 * 480, 0);
  auto at = [&](int x, int y) -> std::uint8_t& { return frame[static_cast<std::size_t>(y) * 640 + x]; };
  for (int x = 63; x < 640; ++x) at(x, 431) = 15;
  for (int y = 0; y <= 431; ++y) at(63, y) = 15;
  for (int x = 65; x < 625; ++x) at(x, 431 - (x - 65) * 300 / 560) = 15;
  for (int k = 0; k <= 20; ++k)
    for (int y = 435; y < 443; ++y)
      for (int x = 63 + 28 * k; x < 63 + 28 * k + 14; x += 2) at(x, y) = 3;
  return frame;
}

void BM_KeepStrokes(benchmark::State& state) {
  const std::vector<std::uint8_t> frame = ChartFrame();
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
