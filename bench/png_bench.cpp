// SPDX-License-Identifier: GPL-2.0-or-later
// Screenshot encoding: a 640x480 16-colour screen (gainplot's) and a
// 640x200 two-colour screen (normchart's), written as the display writes
// them, to a file in a temporary folder.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_support.h"
#include "platform/display/display.h"
#include "platform/display/screenshot.h"

namespace {

// Axes, a rising line and some number-like dots, as a chart has.
platform::Screen ChartScreen() {
  platform::Screen s;
  s.width = 640;
  s.height = 480;
  s.pixels.Own() = benchsupport::ChartLikeFrame();
  return s;
}

// Forty hatched bars, one every 13 columns, as the reference chart has.
platform::Screen BarScreen() {
  platform::Screen s;
  s.width = 640;
  s.height = 200;
  s.two_colour = true;
  s.foreground = 10;
  s.aspect_x = 5;
  s.aspect_y = 12;
  s.pixels.Own().assign(640 * 200, 0);
  for (int k = 0; k < 40; ++k) {
    const int left = 56 + 13 * k, top = 179 - 4 * k;
    for (int y = top; y <= 179; ++y)
      for (int x = left; x < left + 13; ++x)
        if ((x + y) % 3 == 0 || x == left || y == top) s.pixels.Own()[static_cast<std::size_t>(y) * 640 + x] = 1;
  }
  return s;
}

void Encode(benchmark::State& state, const platform::Screen& screen) {
  const std::string path = benchsupport::EnterRunFolder() + "/screen.png";
  std::string error;
  for (auto _ : state)
    if (!platform::WriteScreenshot(screen, path, error)) state.SkipWithError(error.c_str());
}

void BM_Screenshot640x480x16(benchmark::State& state) { Encode(state, ChartScreen()); }
BENCHMARK(BM_Screenshot640x480x16);

void BM_Screenshot640x200x2(benchmark::State& state) { Encode(state, BarScreen()); }
BENCHMARK(BM_Screenshot640x200x2);

}  // namespace
