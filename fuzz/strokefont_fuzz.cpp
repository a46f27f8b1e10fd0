// SPDX-License-Identifier: GPL-2.0-or-later
// The stroked font reader and text in every direction and size. Input:
//   0  flags: bit 0 GOTH (else SANS), bit 1 keep the file's checksum,
//      bit 2 vertical, bit 3 no clipping, bit 4 user size, bit 5 OutText
//   1  the driver (modulo 10, plus 1), whose highest mode is used
//   2  the size for SetTextStyle
//   3-6  multX, divX, multY, divY for SetUserCharSize (each below 17)
//   7-10 x and y (signed 16-bit) of the text
//   11-14 a viewport, in 256ths of the screen
//   15  n (below 17), then n bytes of text, then the font file.
// Sizes and lengths are kept small: every path is reached with them, and
// big letters only cost time.
// Whatever the font holds, nothing is written off the screen or, with
// clipping, outside the viewport. Graphics stay started from one input to
// the next while the driver is the same; each input starts from a cleared
// screen and gives back the font it loaded.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "fuzz/graph_support.h"
#include "fuzz/share_files.h"
#include "platform/graph/graph.h"
#include "platform/graph/graph_state.h"
#include "platform/runtime/dosfile.h"

namespace dos = platform::dos;

namespace {

dos::MemoryFiles Drivers;
int Started = 0;  // the driver graphics run with, 0 for none

int S16(const std::uint8_t* p) { return static_cast<std::int16_t>(p[0] | (p[1] << 8)); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::UseStubDisplay();
  fuzzsupport::AddShareFiles(Drivers, {"CGA.BGI", "EGAVGA.BGI", "IBM8514.BGI", "HERC.BGI", "ATT.BGI", "PC3270.BGI"});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t Header = 16;
  if (size < Header) return -1;
  const std::uint8_t flags = data[0];
  const std::size_t text_size = std::min<std::size_t>(data[15] % 17, size - Header);
  const std::string text(reinterpret_cast<const char*>(data + Header), text_size);
  std::vector<std::uint8_t> font(data + Header + text_size, data + size);
  if (!(flags & 2)) fuzzsupport::FixChecksum(font);
  const int font_number = (flags & 1) ? platform::GothicFont : platform::SansSerifFont;

  dos::MemoryFiles files = Drivers;
  files[font_number == platform::GothicFont ? "GOTH.CHR" : "SANS.CHR"] = font;
  dos::UseMemoryFiles(&files);
  dos::PendingFileError = 0;
  const int wanted = data[1] % 10 + 1;
  if (wanted != Started) {
    platform::CloseGraph();
    std::int16_t driver = static_cast<std::int16_t>(wanted), mode = 0;
    platform::InitGraph(driver, mode, "");
    if (platform::GraphResult() != platform::GrOk) {  // drivers not built
      Started = 0;
      dos::UseMemoryFiles(nullptr);
      return -1;
    }
    platform::SetGraphMode(platform::GetMaxMode());
    Started = wanted;
  }
  const int w = platform::GetMaxX() + 1, h = platform::GetMaxY() + 1;
  fuzzsupport::ClearWholeFrame();
  int x1 = data[11] * w / 256, x2 = data[12] * w / 256, y1 = data[13] * h / 256, y2 = data[14] * h / 256;
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const bool clip = !(flags & 8);
  platform::SetViewPort(x1, y1, x2, y2, clip);

  platform::SetTextStyle(font_number, (flags & 4) ? platform::VertDir : platform::HorizDir, data[2] % 12);
  if (flags & 16) platform::SetUserCharSize(data[3] % 17, data[4] % 17, data[5] % 17, data[6] % 17);
  platform::SetColor(data[2]);
  const int x = S16(data + 7), y = S16(data + 9);
  if (flags & 32) {
    platform::MoveTo(x, y);
    platform::OutText(text);
  } else {
    platform::OutTextXY(x, y, text);
  }
  fuzzsupport::CheckScreen();
  if (clip) FUZZ_CHECK(fuzzsupport::LitOnlyIn(x1, y1, x2, y2));
  platform::graph_internal::ForgetFonts();  // what a run takes it gives back
  dos::UseMemoryFiles(nullptr);
  return 0;
}
