// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/chartkit/kit_support.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "chartkit/errors.h"
#include "chartkit/raster.h"
#include "chartkit/start.h"
#include "chartkit/windows.h"
#include "platform/display/display_interface.h"
#include "platform/runtime/output.h"
#include "platform/video/video.h"

namespace kittest {

namespace {
// Sets up the machine a kit test runs on and works out the pixels a picture should light. Install
// points the platform's disk, adapter and off-screen heap at the stage, and Reset undoes that.
// StartKit goes on to a real graphics start, while KitDefaults only sets the state for drawing on
// a caller's raster. The other helpers read lit pixels back as sets and build expected sets from
// geometry, which Difference compares. The folder is static because the disk is handed its
// address.
platform::dos::MemoryFiles InstalledFiles;
}

void Install(Stage stage) {
  platform::UseDisplay(&platform::HeadlessDisplay);
  // A value exported in the shell that runs the tests would otherwise reach them.
  unsetenv("GAINCHART_SCREENSHOT");
  InstalledFiles = std::move(stage.files);
  platform::dos::UseMemoryFiles(&InstalledFiles);
  // The adapter and allocator go on as bare pointers to objects the caller owns; only the files
  // are moved into storage here.
  platform::UseVideoHardware(stage.adapter);
  chartkit::UseOffscreenAllocator(stage.allocator);
}

platform::dos::MemoryFiles& Files() { return InstalledFiles; }

void Reset() {
  // Comes first, so that the buffer is given back while the stage's own allocator is still
  // installed.
  chartkit::ReleaseOffscreen();
  if (chartkit::Kit.raster.GraphicsActive) chartkit::EndGraphic();
  platform::dos::UseMemoryFiles(nullptr);
  platform::UseVideoHardware(nullptr);
  chartkit::UseOffscreenAllocator(nullptr);
}

void StartKit(const platform::dos::MemoryFiles& files) {
  Install({files});
  // Captions survive a start once an error has been reported; tests begin bare.
  for (auto& w : chartkit::Kit.windows.WindowTable) w.caption.clear();
  chartkit::InitGraphic();
  // InitGraphic turns halting and messages on, so silencing has to follow it. A file missing
  // during the start itself still prompts.
  chartkit::ErrorHaltOff();
  chartkit::ErrorMessagesOff();
}

void KitDefaults(std::uint8_t* raster) {
  using namespace chartkit;
  Kit.errors.ErrorMessages = false;
  Kit.errors.ErrorHalt = false;
  for (WindowRecord& w : Kit.windows.WindowTable) w.caption.clear();
  DefaultAreas();
  DefaultModes();
  // Set again after the defaults, so that messages are off whatever DefaultModes left in the flag.
  Kit.errors.ErrorMessages = false;
  Kit.raster.DrawTarget = raster;
}

std::vector<std::uint8_t> BuiltFile(const std::string& name) {
  // A file that cannot be opened gives an empty vector, not a failure.
  std::ifstream in(std::string(GAINCHART_SHARE_DIR) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

platform::dos::MemoryFiles KitFiles(const std::vector<std::uint8_t>& font) {
  return {{"4x6.fon", font}, {"8x8.FON", BuiltFile("8x8.FON")}, {"Error.msg", BuiltFile("Error.msg")}};
}

// 95 glyphs of three bytes each, the 24 bits of a 4 by 6 cell.
std::vector<std::uint8_t> SolidFont() { return std::vector<std::uint8_t>(285, 0xFF); }

std::vector<std::uint8_t> TestCellFont() {
  std::vector<std::uint8_t> font(2048);
  for (int g = 0; g < 256; ++g)
    for (int r = 0; r < 8; ++r) font[8 * g + r] = static_cast<std::uint8_t>(g ^ r);
  return font;
}

std::uint8_t* Screen() { return platform::VideoMemory; }

bool Lit(const std::uint8_t* raster, int x, int y) {
  // The leftmost pixel is the high bit: x = 13 is byte 1, mask 0x04. Nothing checks the range, so
  // x and y must lie on the raster.
  return raster[chartkit::RowOffset(static_cast<std::int16_t>(y)) + x / 8] & (0x80 >> (x % 8));
}

bool Lit(int x, int y) { return Lit(Screen(), x, y); }

Pixels LitPixels(const std::uint8_t* raster) {
  Pixels lit;
  for (int y = 0; y < chartkit::RasterHeight; ++y)
    for (int x = 0; x < chartkit::RasterWidth; ++x)
      if (Lit(raster, x, y)) lit.emplace(x, y);
  return lit;
}

Pixels LitPixels() { return LitPixels(Screen()); }

void AddBlock(Pixels& p, int x1, int y1, int x2, int y2) {
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) p.emplace(x, y);
}

void AddOutline(Pixels& p, int x1, int y1, int x2, int y2) {
  AddBlock(p, x1, y1, x2, y1);
  AddBlock(p, x1, y2, x2, y2);
  AddBlock(p, x1, y1, x1, y2);
  AddBlock(p, x2, y1, x2, y2);
}

void AddTextCells(Pixels& p, int x, int y, int s, int length) {
  // Cells are 4s wide, 6s apart and 6s high. At scale 1 the first covers columns x to x + 3 and
  // rows y - 1 to y + 4.
  for (int k = 0; k < length; ++k) AddBlock(p, x + 6 * s * k, y + 1 - 2 * s, x + 6 * s * k + 4 * s - 1, y + 4 * s);
}

void AddHatch(Pixels& p, int left, int top, int right, int bottom, int d) {
  if (d == 0) return;
  const int w = right - left, D = d > 0 ? d : -d;
  const int count = (bottom - top + 2 * w) / D;
  for (int i = 1; i <= count - 1; ++i) {
    // The line runs through (left + k, y0 - k) when rising, (left + k, y0 + k)
    // when falling, for k from 0 to w; k0 and k1 are where it enters and
    // leaves the rectangle.
    const bool rising = d > 0;
    const int y0 = rising ? top + i * D : top - w + (i - 2) * D;
    const int k0 = rising ? std::max(0, y0 - bottom) : std::max(0, top - y0);
    const int k1 = rising ? std::min(w, y0 - top) : std::min(w, bottom - y0);
    // A line that misses the rectangle has k0 >= k1 and adds nothing.
    for (int k = k0; k < k1; ++k) {
      const int y = rising ? y0 - k : y0 + k;
      if (y < 0 || y > 199) continue;  // the raster has no such row
      for (int x : {left + k, left + k + 1})
        if (x >= 0 && x <= 639) p.emplace(x, y);
    }
  }
}

std::string Difference(const Pixels& expected, const Pixels& actual, int limit) {
  std::ostringstream out;
  int missing = 0, extra = 0;
  // Counting goes on past the limit; only the listing stops there.
  for (const Pixel& px : expected)
    if (!actual.count(px) && missing++ < limit) out << " missing (" << px.first << "," << px.second << ")";
  for (const Pixel& px : actual)
    if (!expected.count(px) && extra++ < limit) out << " extra (" << px.first << "," << px.second << ")";
  if (missing + extra == 0) return {};
  return std::to_string(missing) + " missing, " + std::to_string(extra) + " extra:" + out.str();
}

void ErrorFile::SetUp() {
  Install({});
  chartkit::Kit.errors.ErrorMessages = false;
  chartkit::Kit.errors.ErrorHalt = false;
}

void ErrorFile::File(const std::string& text) { Files()["Error.msg"].assign(text.begin(), text.end()); }

}  // namespace kittest
