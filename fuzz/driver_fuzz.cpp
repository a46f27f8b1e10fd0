// SPDX-License-Identifier: GPL-2.0-or-later
// The driver file reader through InitGraph. Input: byte 0 the driver number
// (low four bits, taken modulo 11; 0 detects) and flags (bit 4: keep the
// file's own checksum, bit 5: the display refuses), byte 1 the mode asked
// for, the rest the driver file. A start either succeeds with a mode the
// library can hold, or fails with a code and shows nothing; every mode of a
// loaded driver can be entered and drawn on without a write off its screen.
#include <cstdint>
#include <vector>

#include "fuzz/check.h"
#include "fuzz/graph_support.h"
#include "fuzz/share_files.h"
#include "platform/graph/graph.h"
#include "platform/runtime/dosfile.h"

namespace dos = platform::dos;

namespace {

const char* FileOf(int number) {
  static const char* const Names[11] = {"EGAVGA.BGI",  "CGA.BGI",  "CGA.BGI", "EGAVGA.BGI", "EGAVGA.BGI", "EGAVGA.BGI",
                                        "IBM8514.BGI", "HERC.BGI", "ATT.BGI", "EGAVGA.BGI", "PC3270.BGI"};
  return Names[number];
}

void DrawEverywhere() {
  const int x = platform::GetMaxX(), y = platform::GetMaxY();
  platform::SetColor(platform::GetMaxColor());
  platform::Line(0, 0, x, y);
  platform::Line(x, 0, 0, y);
  platform::Line(-2147483647, -5, 2147483647, 7);
  platform::Line(3, -2147483647, -9, 2147483647);
  platform::MoveTo(x / 2, y / 2);
  platform::LineTo(x + 1000000, y + 1);
  platform::OutTextXY(x - 3, y - 3, "Corner");
  platform::OutTextXY(-20, -4, "Off");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::UseStubDisplay();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return -1;
  const int number = (data[0] & 0x0F) % 11;
  std::vector<std::uint8_t> file(data + 2, data + size);
  if (!(data[0] & 0x10)) fuzzsupport::FixChecksum(file);
  fuzzsupport::DisplayRefuses = data[0] & 0x20;
  dos::MemoryFiles files;
  files[FileOf(number)] = file;
  dos::UseMemoryFiles(&files);
  dos::PendingFileError = 0;

  fuzzsupport::ClearWholeFrame();
  std::int16_t driver = static_cast<std::int16_t>(number);
  std::int16_t mode = data[1] & 0x1F;
  platform::InitGraph(driver, mode, "");
  const int result = platform::GraphResult();
  FUZZ_CHECK(platform::GraphResult() == platform::GrOk);  // reading it resets it
  if (result != platform::GrOk) {
    FUZZ_CHECK(result < 0 && driver == result);
    FUZZ_CHECK(platform::GetMaxX() == 0 && platform::GetMaxY() == 0 && fuzzsupport::Rendered == nullptr);
  } else {
    FUZZ_CHECK(!fuzzsupport::DisplayRefuses);
    const int highest = platform::GetMaxMode();
    FUZZ_CHECK(highest >= 0 && highest < platform::graph_files::MaxModes);
    fuzzsupport::CheckScreen();
    for (int m = highest; m >= 0; --m) {
      platform::SetGraphMode(m);
      FUZZ_CHECK(platform::GraphResult() == platform::GrOk);
      fuzzsupport::ClearWholeFrame();
      const int colours = platform::GetMaxColor() + 1;
      FUZZ_CHECK(colours == 2 || colours == 4 || colours == 16 || colours == 256);
      DrawEverywhere();
      fuzzsupport::CheckScreen(true);
    }
    platform::SetGraphMode(highest + 1);
    FUZZ_CHECK(platform::GraphResult() != platform::GrOk);
  }
  platform::CloseGraph();
  dos::UseMemoryFiles(nullptr);
  return 0;
}
