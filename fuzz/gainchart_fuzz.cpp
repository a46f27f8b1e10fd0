// SPDX-License-Identifier: GPL-2.0-or-later
// The whole gain chart, from both files to the screen, with the real driver
// and font files. Input: byte 0 flags (bit 7: the driver is 1 + the low
// four bits modulo 10 instead of the file's; bit 6: no font files; bit 5:
// no "evday.dat"), byte 1 the length n of "gbw.cfg", n bytes of it, the rest
// "evday.dat". The program's steps run as its body runs them. Runs that a
// real program ends with run-time error 205 or 207 are rejected before the
// gain line, since that ending exits.
//
// The axes, numbers and titles depend only on the driver and on whether the
// fonts are there: they are drawn once for each such pair, and later runs
// with that pair start from a copy of the screen and of the library's and
// the chart's state as they were then. The gain line, which depends on the
// files, is drawn every time.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "fuzz/check.h"
#include "fuzz/expected_gains.h"
#include "fuzz/graph_support.h"
#include "fuzz/share_files.h"
#include "gainplot/gain_chart.h"
#include "gainplot/records.h"
#include "gainplot/settings.h"
#include "platform/graph/graph.h"
#include "platform/runtime/dosfile.h"
#include "platform/runtime/real6.h"

namespace dos = platform::dos;
using namespace gainplot;

namespace {

dos::MemoryFiles Drivers, Fonts;

struct Drawn {
  bool done = false;
  platform::graph_internal::GraphState graph;
  ChartLayoutRecord layout;
  std::vector<std::uint8_t> frame;
};
Drawn Static[11][2];  // by driver number, by fonts present

void DrawStaticParts(Drawn& copy) {
  using platform::graph_internal::Frame;
  using platform::graph_internal::Graph;
  if (copy.done) {
    std::copy(copy.frame.begin(), copy.frame.end(), Frame);
    Graph = copy.graph;
    ChartLayout = copy.layout;
    return;
  }
  DrawFrame();
  DrawScales();
  DrawTitles();
  copy.graph = Graph;
  copy.layout = ChartLayout;
  copy.frame.assign(Frame, Frame + static_cast<std::size_t>(Graph.width) * static_cast<std::size_t>(Graph.height));
  copy.done = true;
}

// Whether the gain line of this run would end it with error 205 or 207.
bool LineEndsRun(const std::uint8_t* records, std::size_t size, bool present) {
  static fuzzsupport::ExpectedGains expected;
  const int days = std::min<int>(PlotterSettings.DayCount, diary::MaxDays);
  fuzzsupport::ExpectGains(records, size, present, PlotterSettings.BaseWeight, days, expected);
  if (expected.overflow) return true;
  for (int d = 1; d <= days; ++d) {
    double product = 0;
    if (!platform::RoundToReal6(ChartLayout.PixelsPerUnit * expected.gain[d], product)) return true;
    if (std::fabs(std::trunc(product)) >= 2147483648.0) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::UseStubDisplay();
  fuzzsupport::AddShareFiles(Drivers, {"CGA.BGI", "EGAVGA.BGI", "IBM8514.BGI", "HERC.BGI", "ATT.BGI", "PC3270.BGI"});
  fuzzsupport::AddShareFiles(Fonts, {"SANS.CHR", "GOTH.CHR"});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return -1;
  const std::uint8_t flags = data[0];
  const std::size_t cfg_size = std::min<std::size_t>(data[1], size - 2);
  const std::uint8_t* records = data + 2 + cfg_size;
  const std::size_t records_size = size - 2 - cfg_size;
  const bool present = !(flags & 0x20);

  dos::MemoryFiles files = Drivers;
  if (!(flags & 0x40)) files.insert(Fonts.begin(), Fonts.end());
  files["gbw.cfg"].assign(data + 2, data + 2 + cfg_size);
  if (present) files["evday.dat"].assign(records, records + records_size);
  dos::UseMemoryFiles(&files);
  ResetPlotterState();

  ReadSettings();
  if (flags & 0x80) PlotterSettings.DriverNumber = static_cast<std::int16_t>(1 + (flags & 0x0F) % 10);
  int verdict = 0;
  if (PlotterSettings.DriverNumber != -2 && PlotterSettings.DriverNumber != 0) {
    std::int16_t driver = PlotterSettings.DriverNumber, mode = 0;
    platform::InitGraph(driver, mode, "");
    if (platform::GraphResult() == platform::GrOk) {
      FUZZ_CHECK(dos::PendingFileError == 0);
      platform::SetGraphMode(platform::GetMaxMode());
      fuzzsupport::ClearWholeFrame();
      DrawStaticParts(Static[PlotterSettings.DriverNumber][files.count("SANS.CHR")]);
      if (LineEndsRun(records, records_size, present)) {
        verdict = -1;
      } else {
        DrawGainCurve();
        fuzzsupport::CheckScreen();
        FUZZ_CHECK(PlotterSettings.DayCount <= diary::MaxDays);
      }
      platform::CloseGraph();
    } else {
      FUZZ_CHECK(platform::GetMaxX() == 0);
    }
  }
  dos::UseMemoryFiles(nullptr);
  return verdict;
}
