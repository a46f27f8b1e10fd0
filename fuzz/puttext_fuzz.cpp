// SPDX-License-Identifier: GPL-2.0-or-later
// "4x6.fon" and PutText strings: glyphs, escape sequences and markers, at
// any position and scale, clipped or not. Input:
//   0  flags: bit 0 clipping off, bit 1 ink clears, bit 2 at a world
//      position (PutTextAtWorld), bit 3 pixel mode for that, bit 4 the
//      glyph file is the 285 bytes after the text (else the built one)
//   1-4  x and y (signed 16-bit; quarters of a unit at a world position)
//   5-6  the scale (signed 16-bit)
//   7-10 window 2: first column, first row, last column, last row
//   11  n, then n bytes of text
// The kit starts as a program starts it. Nothing is drawn off the raster;
// with clipping nothing outside the active view; the modes come back.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "chartkit/errors.h"
#include "chartkit/lines.h"
#include "chartkit/raster.h"
#include "chartkit/start.h"
#include "chartkit/text.h"
#include "chartkit/windows.h"
#include "fuzz/capture.h"
#include "fuzz/check.h"
#include "fuzz/share_files.h"
#include "platform/runtime/dosfile.h"
#include "platform/video/video.h"

namespace dos = platform::dos;
using namespace chartkit;

namespace {

dos::MemoryFiles KitFiles;

int S16(const std::uint8_t* p) { return static_cast<std::int16_t>(p[0] | (p[1] << 8)); }

FUZZ_NO_COVERAGE bool AllZero(const std::uint8_t* p, int from, int to) {
  for (int i = from; i < to; ++i)
    if (p[i]) return false;
  return true;
}

// Whether every lit pixel of the raster lies inside the rectangle.
FUZZ_NO_COVERAGE bool LitOnlyIn(const std::uint8_t* raster, int x1, int y1, int x2, int y2) {
  for (int y = 0; y < RasterHeight; ++y) {
    const int row = 8192 * (y % 2) + 80 * (y / 2);
    for (int x = 0; x < RasterWidth; ++x)
      if ((raster[row + x / 8] & (0x80 >> (x % 8))) && (x < x1 || x > x2 || y < y1 || y > y2)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::Headless();
  platform::UseVideoHardware(&platform::HardwareCga);
  fuzzsupport::AddShareFiles(KitFiles, {"Error.msg", "4x6.fon", "8x8.FON"});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t Header = 12;
  if (size < Header) return -1;
  const std::uint8_t flags = data[0];
  const std::size_t n = std::min<std::size_t>(data[11], size - Header);
  const std::string text(reinterpret_cast<const char*>(data + Header), n);
  dos::MemoryFiles files = KitFiles;
  if (flags & 16) {
    if (size - Header - n < GlyphTableBytes) return -1;  // a short file ends the run (error 100)
    files["4x6.fon"].assign(data + Header + n, data + Header + n + GlyphTableBytes);
  }
  if (files["4x6.fon"].size() < GlyphTableBytes) files["4x6.fon"].assign(GlyphTableBytes, 0xA5);
  dos::UseMemoryFiles(&files);
  fuzzsupport::CaptureOutput();

  KitStartUp();
  InitGraphic();
  ErrorHaltOff();
  ErrorMessagesOff();
  SetWindowArea(2, data[7], data[8], data[9], data[10]);
  UseWindow(2);
  if (flags & 1) Kit.windows.Clipping = false;
  if (flags & 2) Kit.raster.Ink = 0;
  Kit.windows.PixelMode = flags & 8;
  const bool pixel_mode = Kit.windows.PixelMode;
  const std::int16_t style = Kit.lines.LineStyle;
  const auto scale = static_cast<std::int16_t>(S16(data + 5));
  if (flags & 4) PutTextAtWorld(S16(data + 1) / 4.0, S16(data + 3) / 4.0, scale, text);
  else PutText(static_cast<std::int16_t>(S16(data + 1)), static_cast<std::int16_t>(S16(data + 3)), scale, text);
  FUZZ_CHECK(Kit.windows.PixelMode == pixel_mode && Kit.lines.LineStyle == style);

  const std::uint8_t* screen = platform::VideoMemory;
  FUZZ_CHECK(AllZero(screen, 8000, 8192) && AllZero(screen, 16192, RasterBytes));
  if (flags & 2) {
    FUZZ_CHECK(AllZero(screen, 0, RasterBytes));
  } else if (Kit.windows.Clipping) {
    const int left = 8 * Kit.windows.ActiveView.first_column, right = 8 * Kit.windows.ActiveView.last_column + 7;
    FUZZ_CHECK(LitOnlyIn(screen, left, Kit.windows.ActiveView.first_row, right, Kit.windows.ActiveView.last_row));
  }
  ReleaseOffscreen();
  EndGraphic();
  dos::UseMemoryFiles(nullptr);
  return 0;
}
