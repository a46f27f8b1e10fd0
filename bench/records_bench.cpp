// SPDX-License-Identifier: GPL-2.0-or-later
// gainplot's two readers on the sample term: the settings and the 280 daily
// records, from the disk as a run reads them and from memory (parsing alone).
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>

#include "bench/bench_support.h"
#include "gainplot/records.h"
#include "gainplot/settings.h"
#include "platform/runtime/dosfile.h"

namespace {

void ReadTerm(benchmark::State& state) {
  for (auto _ : state) {
    gainplot::ResetPlotterState();
    gainplot::ReadSettings();
    gainplot::LoadGainSeries();
    benchmark::DoNotOptimize(gainplot::GainSeries);
  }
  if (gainplot::PlotterSettings.DayCount != 280 || platform::dos::PendingFileError != 0)
    state.SkipWithError("the sample term did not read cleanly");
}

void BM_ReadSettingsLoadGainSeries_Disk(benchmark::State& state) {
  benchsupport::EnterRunFolder();
  platform::dos::UseMemoryFiles(nullptr);
  ReadTerm(state);
}
BENCHMARK(BM_ReadSettingsLoadGainSeries_Disk);

std::vector<std::uint8_t> Slurp(const char* name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void BM_ReadSettingsLoadGainSeries_Memory(benchmark::State& state) {
  benchsupport::EnterRunFolder();
  const platform::dos::MemoryFiles files{{"gbw.cfg", Slurp("gbw.cfg")}, {"evday.dat", Slurp("evday.dat")}};
  platform::dos::UseMemoryFiles(&files);
  ReadTerm(state);
  platform::dos::UseMemoryFiles(nullptr);
}
BENCHMARK(BM_ReadSettingsLoadGainSeries_Memory);

}  // namespace
