// SPDX-License-Identifier: GPL-2.0-or-later
// "8x8.FON" and text written in graphics mode. Input: byte 0 flags (bit 0:
// no font file, bit 1: the font is the next 2,048 bytes, else the built
// 8x8.FON; bit 2: draw off-screen), then operations, each a byte and its
// operands: cursor placement (column, row as signed bytes), a write of n
// bytes, a line of n bytes, one text cell. A model of the 80 by 25 cells
// and the cursor gives the raster every byte must match.
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "chartkit/raster.h"
#include "fuzz/capture.h"
#include "fuzz/check.h"
#include "platform/runtime/dosfile.h"
#include "platform/runtime/output.h"
#include "platform/video/video.h"

namespace dos = platform::dos;
using namespace chartkit;

namespace {

std::vector<std::uint8_t> BuiltFont;
std::uint8_t Offscreen[RasterBytes];

struct Model {
  int column = 1;
  int row = 1;
  int cell[25][80];  // glyph, -1 for a cell never drawn

  void Character(std::uint8_t c) {
    if (c == 8) {
      if (column > 1) --column;
    } else if (c == 10) {
      if (row < 25) ++row;
    } else if (c == 13) {
      column = 1;
    } else {
      cell[row - 1][column - 1] = c;
      if (column < 80) ++column;
    }
  }
};

Model model;

// The raster the model's cells give: each drawn cell holds its glyph's rows.
FUZZ_NO_COVERAGE bool MatchesModel(const std::uint8_t* raster, const std::vector<std::uint8_t>& font) {
  static std::uint8_t expected[RasterBytes];
  std::memset(expected, 0, sizeof expected);
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c)
      if (model.cell[r][c] >= 0)
        for (int y = 0; y < 8; ++y)
          expected[8192 * ((8 * r + y) % 2) + 80 * ((8 * r + y) / 2) + c] = font[8 * model.cell[r][c] + y];
  return std::memcmp(raster, expected, RasterBytes) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::Headless();
  std::ifstream in(GAINCHART_SHARE_DIR "/8x8.FON", std::ios::binary);
  BuiltFont.assign(std::istreambuf_iterator<char>(in), {});
  if (BuiltFont.size() < 2048) BuiltFont.assign(2048, 0x5A);  // not built yet: any glyphs serve
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return -1;
  const std::uint8_t flags = data[0];
  std::size_t at = 1;
  dos::MemoryFiles files;
  std::vector<std::uint8_t> font(2048, 0);
  if (!(flags & 1)) {
    if (flags & 2) {
      if (size < at + 2048) return -1;  // a short font file ends the run (error 100)
      font.assign(data + at, data + at + 2048);
      at += 2048;
    } else {
      font.assign(BuiltFont.begin(), BuiltFont.begin() + 2048);
    }
    files["8x8.FON"] = font;
  }
  dos::UseMemoryFiles(&files);
  fuzzsupport::CaptureOutput();
  Kit.raster.CellFontLoaded = false;
  Kit.raster.GraphicsActive = false;
  Kit.raster.OffscreenBuffer = Offscreen;
  std::memset(Offscreen, 0, sizeof Offscreen);
  Kit.raster.DrawTarget = VisibleScreen();
  EnterGraphics();
  if (flags & 4) SelectScreen(2);
  FUZZ_CHECK(Kit.raster.CellFont.size() == 2048 && std::memcmp(Kit.raster.CellFont.data(), font.data(), 2048) == 0);
  Kit.raster.TextColumn = 1;
  Kit.raster.TextRow = 1;
  model.column = model.row = 1;
  std::memset(model.cell, -1, sizeof model.cell);

  while (at < size) {
    const std::uint8_t op = data[at++] % 4;
    if (op == 0 && at + 2 <= size) {
      const auto column = static_cast<std::int8_t>(data[at]);
      const auto row = static_cast<std::int8_t>(data[at + 1]);
      at += 2;
      SetTextCursor(column, row);
      if (column >= 1 && column <= 80 && row >= 1 && row <= 25) {
        model.column = column;
        model.row = row;
      }
    } else if ((op == 1 || op == 2) && at < size) {
      const std::size_t wanted = data[at++];
      const std::size_t n = std::min(wanted, size - at);
      const std::string text(reinterpret_cast<const char*>(data + at), n);
      at += n;
      if (op == 1) platform::Write(text);
      else platform::WriteLine(text);
      for (unsigned char c : text) model.Character(c);
      if (op == 2) {
        model.Character(13);
        model.Character(10);
      }
    } else if (op == 3 && at < size) {
      const std::uint8_t g = data[at++];
      DrawTextCell(g);
      model.cell[model.row - 1][model.column - 1] = g;
    } else {
      break;
    }
    FUZZ_CHECK(Kit.raster.TextColumn == model.column && Kit.raster.TextRow == model.row);
  }

  const std::uint8_t* target = (flags & 4) ? Offscreen : platform::VideoMemory;
  const std::uint8_t* other = (flags & 4) ? platform::VideoMemory : Offscreen;
  FUZZ_CHECK(MatchesModel(target, font));
  static const std::uint8_t Zeros[RasterBytes] = {};
  FUZZ_CHECK(std::memcmp(other, Zeros, RasterBytes) == 0);
  FUZZ_CHECK(fuzzsupport::Captured.empty());
  EndGraphic();
  Kit.raster.OffscreenBuffer = nullptr;
  Kit.raster.DrawTarget = VisibleScreen();
  dos::UseMemoryFiles(nullptr);
  return 0;
}
