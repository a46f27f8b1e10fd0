// SPDX-License-Identifier: GPL-2.0-or-later
#include "chartkit/raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "platform/runtime/output.h"
#include "platform/video/video.h"
#include "tests/chartkit/kit_support.h"
#include "tests/support/seam.h"

namespace {

using namespace chartkit;
using kittest::Lit;
using kittest::LitPixels;

// Checks the kit's pixel, span, whole-screen and colour operations, and the text that standard
// output draws in graphics mode. RasterTest aims the kit at a cleared raster of its own, so a
// result can be compared byte by byte. GraphicsTextTest really enters graphics, with a font whose
// cells can be recognised, and reads the characters back from the visible screen. Both go through
// the global Kit, whose state outlives a test, so their set-up resets the fields they lean on.
// Cases that may end the process run in a child.
struct RasterTest : ::testing::Test {
  Raster raster{};
  void SetUp() override {
    Kit.raster.DrawTarget = raster.data();
    Kit.raster.Ink = 255;
  }
};

// Even rows fill the first bank at 80 bytes a row, odd rows the bank 8192 bytes further on. Row
// 199 is the hundredth odd row: 8192 + 99 * 80 = 16112.
TEST_F(RasterTest, RowOffsetInterleavesTheBanks) {
  const std::pair<int, int> cases[] = {{0, 0}, {1, 8192}, {2, 80}, {3, 8272}, {198, 7920}, {199, 16112}};
  for (auto [y, offset] : cases) EXPECT_EQ(RowOffset(static_cast<std::int16_t>(y)), offset) << y;
}

TEST_F(RasterTest, PlotPixelSetsOneBit) {
  struct Case {
    int x, y, byte;
    std::uint8_t mask;
  };
  // For (13, 2) the row starts at 80, column 13 is in its byte 1, and bit 5 from the left is 0x04,
  // giving byte 81.
  for (const Case c :
       {Case{0, 0, 0, 0x80}, Case{639, 199, 16191, 0x01}, Case{8, 1, 8193, 0x80}, Case{13, 2, 81, 0x04}}) {
    raster.fill(0);
    PlotPixel(static_cast<std::int16_t>(c.x), static_cast<std::int16_t>(c.y));
    Raster want{};
    want[c.byte] = c.mask;
    // Comparing whole rasters also shows that no neighbouring byte was touched.
    EXPECT_EQ(raster, want) << c.x << "," << c.y;
  }
}

TEST_F(RasterTest, InkDecidesBetweenLightingAndClearing) {
  PlotPixel(5, 0);
  // Plotting twice must leave the pixel lit, which a plot that toggled its bit would fail.
  PlotPixel(5, 0);
  EXPECT_EQ(raster[0], 0x04);
  raster.fill(0xFF);
  Kit.raster.Ink = 0;
  PlotPixel(5, 0);
  // 0xFF with only the bit 0x04 of column 5 taken out.
  EXPECT_EQ(raster[0], 0xFB);
  EXPECT_EQ(raster[1], 0xFF);
}

TEST_F(RasterTest, DrawSpanExamples) {
  // The ends may come in either order, and both belong to the span.
  DrawSpan(10, 3, 5);
  kittest::Pixels want;
  for (int x = 3; x <= 10; ++x) want.emplace(x, 5);
  EXPECT_EQ(LitPixels(raster.data()), want);

  raster.fill(0);
  DrawSpan(0, 639, 199);
  // Row 199 is the 80 bytes from 16112 to 16191, the last ones that hold pixels.
  for (int i = 0; i < RasterBytes; ++i) ASSERT_EQ(raster[i], (i >= 16112 && i <= 16191) ? 0xFF : 0) << i;
}

TEST_F(RasterTest, DrawSpanOffTheRasterDrawsNothing) {
  // One end a single column outside drops the whole span; it is not cut at the edge. The extreme
  // values would expose a width or a position that wraps in 16 bits.
  const std::int16_t cases[][3] = {{0, 640, 0}, {-1, 5, 0},     {5, -1, 0},    {0, 10, 200},
                                   {0, 10, -1}, {-32768, 3, 3}, {3, 32767, 3}, {700, 10, 3}};
  for (const auto& c : cases) {
    DrawSpan(c[0], c[1], c[2]);
    EXPECT_TRUE(LitPixels(raster.data()).empty()) << c[0] << " " << c[1] << " " << c[2];
  }
}

// Short spans go pixel by pixel, long ones fill their middle bytes whole:
// either way exactly the columns between the ends get the ink.
TEST_F(RasterTest, DrawSpanGivesExactlyItsColumnsTheInk) {
  // The fixed seed gives the same spans on each run, so a failure can be repeated.
  std::mt19937 random(5);
  // Chosen around byte boundaries: 3-18 is 16 columns and 3-19 is 17, 8-31 is exactly three whole
  // bytes, and 7-8 puts one pixel in each of two bytes.
  std::vector<std::pair<int, int>> spans = {{3, 18}, {3, 19}, {8, 31}, {0, 16}, {7, 8}, {0, 0}, {624, 639}, {623, 639}};
  for (int i = 0; i < 400; ++i) spans.emplace_back(random() % 640, random() % 640);
  for (auto [a, b] : spans) {
    for (std::uint8_t ink : {255, 0}) {
      Kit.raster.Ink = ink;
      // The background is the opposite of the ink, so a pixel that was missed stands out in both
      // passes.
      raster.fill(ink ? 0x00 : 0xFF);
      DrawSpan(static_cast<std::int16_t>(a), static_cast<std::int16_t>(b), 77);
      // Rows 76 and 78 lie in the other bank, so ink stored in the wrong bank or row shows up
      // there.
      for (int y : {76, 77, 78})
        for (int x = 0; x < 640; ++x) {
          const bool inside = y == 77 && x >= std::min(a, b) && x <= std::max(a, b);
          // With the ink on, lit means inside the span; with it off, the lit pixels are those
          // outside.
          ASSERT_EQ(Lit(raster.data(), x, y), inside == (ink == 255)) << a << "-" << b << " at " << x << "," << y;
        }
    }
  }
}

TEST_F(RasterTest, WholeScreenOperationsLeaveTheLastTwoBytes) {
  raster.fill(0x5A);
  InvertScreen();
  EXPECT_EQ(raster[0], 0xA5);
  EXPECT_EQ(raster[16381], 0xA5);
  EXPECT_EQ(raster[16382], 0x5A);
  EXPECT_EQ(raster[16383], 0x5A);
  ClearScreen();
  // Only the two trailing 0x5A bytes are not zero. They lie beyond byte 16191, where the last row
  // ends, so they never show.
  EXPECT_EQ(std::count(raster.begin(), raster.end(), 0), 16382);
  EXPECT_EQ(raster[16382], 0x5A);
}

TEST_F(RasterTest, SelectAndSwapScreens) {
  Raster offscreen{};
  // The pointer is global and the buffer below is local, so the old value has to be put back
  // before the test returns.
  std::uint8_t* const saved = Kit.raster.OffscreenBuffer;
  Kit.raster.OffscreenBuffer = offscreen.data();
  SelectScreen(2);
  EXPECT_EQ(Kit.raster.DrawTarget, offscreen.data());
  SelectScreen(1);
  EXPECT_EQ(Kit.raster.DrawTarget, VisibleScreen());
  // A number that names no screen leaves drawing on the visible one.
  SelectScreen(3);
  EXPECT_EQ(Kit.raster.DrawTarget, VisibleScreen());

  std::fill(VisibleScreen(), VisibleScreen() + RasterBytes, 0x11);
  offscreen.fill(0x22);
  SwapScreens();
  EXPECT_EQ(VisibleScreen()[0], 0x22);
  EXPECT_EQ(VisibleScreen()[16381], 0x22);
  // The swap also stops after byte 16381: each side keeps its own last two bytes.
  EXPECT_EQ(VisibleScreen()[16382], 0x11);
  EXPECT_EQ(offscreen[100], 0x11);
  EXPECT_EQ(offscreen[16383], 0x22);

  // Without a buffer there is only the visible screen.
  Kit.raster.OffscreenBuffer = nullptr;
  SelectScreen(2);
  EXPECT_EQ(Kit.raster.DrawTarget, VisibleScreen());
  // With no buffer the swap must return without reading through the null pointer.
  SwapScreens();
  Kit.raster.OffscreenBuffer = saved;
}

TEST(InkColour, EachAdapterGetsItsOwnRegisterCall) {
  struct Case {
    std::uint8_t display;
    std::int16_t colour;
    std::vector<std::pair<int, int>> calls;  // AX, BX
  };
  // The colour adapter takes the low four bits, so 0x10F becomes 0x0F. The EGA gets the colour in
  // the high byte of BX and register 1 in the low one. The PCjr gets a palette choice instead: 1
  // for colour 10, 0 for colour 11. Without a display no call is made.
  const Case cases[] = {
      {DisplayCga, 10, {{0x0B00, 0x000A}}},
      {DisplayCga, 0x10F, {{0x0B00, 0x000F}}},
      {DisplayEga, 10, {{0x1000, 0x0A01}}},
      {DisplayEga, 15, {{0x1000, 0x0F01}}},
      {DisplayPcJr, 10, {{0x0B00, 0x0101}}},
      {DisplayPcJr, 11, {{0x0B00, 0x0100}}},
      {DisplayNone, 10, {}},
  };
  for (const Case& c : cases) {
    Kit.raster.DisplayType = c.display;
    std::vector<platform::VideoCall> record;
    {
      testsupport::Seam calls(platform::UseVideoCallRecord, &record);
      SetInkColor(c.colour);
    }
    std::vector<std::pair<int, int>> got;
    for (auto call : record) got.emplace_back(call.ax, call.bx);
    EXPECT_EQ(got, c.calls) << int(c.display) << " " << c.colour;
  }
  // The table's last case left the type at DisplayNone, under which no colour would be set.
  Kit.raster.DisplayType = DisplayCga;
  SetInkColor(10);
  EXPECT_EQ(platform::VideoForeground(), 10);
}

// Graphics mode and the text written to standard output in it.
struct GraphicsTextTest : ::testing::Test {
  // Initialised when the fixture is built, before SetUp redirects the output, so it holds the
  // text-mode writer.
  platform::TextDeviceFn original_write = platform::Output.write;

  void SetUp() override {
    kittest::Install({{{"8x8.FON", kittest::TestCellFont()}}});
    // The font is read once per run, so without this an earlier test's font would stay in use.
    Kit.raster.CellFontLoaded = false;
    Kit.raster.DisplayType = DisplayCga;
    Kit.raster.DefaultInkColor = 15;
    Kit.raster.DrawTarget = VisibleScreen();
    EnterGraphics();
  }
  void TearDown() override { kittest::Reset(); }
  // The glyph stored in a text cell, or -1 when the cell holds none.
  static int Cell(int column, int row) {
    // Row 0 of glyph g is g itself, and XOR with r turns each later row back into g. A blank cell
    // gives -1 as well, since its row 1 would have to be 1 to pass as glyph 0.
    const std::uint8_t first = VisibleScreen()[RowOffset(static_cast<std::int16_t>(8 * (row - 1))) + column - 1];
    for (int r = 1; r < 8; ++r)
      if ((VisibleScreen()[RowOffset(static_cast<std::int16_t>(8 * (row - 1) + r)) + column - 1] ^ r) != first)
        return -1;
    return first;
  }
  static bool Blank(int column, int row) {
    for (int r = 0; r < 8; ++r)
      if (VisibleScreen()[RowOffset(static_cast<std::int16_t>(8 * (row - 1) + r)) + column - 1]) return false;
    return true;
  }
};

TEST_F(GraphicsTextTest, EnterGraphicsSetsModeSixAndTheDefaultColour) {
  EXPECT_TRUE(Kit.raster.GraphicsActive);
  EXPECT_EQ(Kit.raster.SavedVideoMode, platform::VideoModeText);
  EXPECT_EQ(platform::VideoGetMode(), platform::VideoModeGraphics);
  EXPECT_EQ(platform::VideoForeground(), 15);
  EXPECT_EQ(platform::Output.write, &GraphicsTextWriter);
  EXPECT_EQ(platform::Output.flush, &GraphicsTextWriter);
  EXPECT_TRUE(platform::Output.name.empty());
  // EndGraphic lowers GraphicsActive, so the Reset in TearDown does not call it again.
  EndGraphic();
  EXPECT_FALSE(Kit.raster.GraphicsActive);
  EXPECT_EQ(platform::VideoGetMode(), platform::VideoModeText);
  EXPECT_EQ(platform::Output.write, original_write);
  EXPECT_EQ(platform::Output.name, "stdout");
}

TEST_F(GraphicsTextTest, CharactersLandInCellsAndControlsMoveTheCursor) {
  // Two cells are left on the line: B fills column 80, and CR LF then leads to column 1 of row 2.
  SetTextCursor(79, 1);
  platform::Write("AB\r\n");
  EXPECT_EQ(Cell(79, 1), 'A');
  EXPECT_EQ(Cell(80, 1), 'B');
  EXPECT_EQ(Kit.raster.TextColumn, 1);
  EXPECT_EQ(Kit.raster.TextRow, 2);

  SetTextCursor(80, 3);
  platform::Write("xyz");
  // The cursor stops at column 80 without wrapping, so x, y and z overwrite one another and z
  // remains.
  EXPECT_EQ(Cell(80, 3), 'z');
  EXPECT_TRUE(Blank(79, 3));
  EXPECT_EQ(Kit.raster.TextColumn, 80);

  SetTextCursor(1, 25);
  // Backspace in column 1 and line feed in row 25 have nowhere to go and leave the cursor where it
  // is.
  platform::Write("\b\n");
  EXPECT_EQ(Kit.raster.TextColumn, 1);
  EXPECT_EQ(Kit.raster.TextRow, 25);
  SetTextCursor(3, 4);
  platform::Write("\b");
  EXPECT_EQ(Kit.raster.TextColumn, 2);
}

TEST_F(GraphicsTextTest, EveryCodeIsDrawnWhole) {
  SetTextCursor(1, 5);
  std::string all;
  for (int g = 0; g < 256; ++g)
    if (g != 8 && g != 10 && g != 13) all += static_cast<char>(g);
  for (std::size_t i = 0; i < all.size(); ++i) {
    // The cursor is set for each character because it would stick at column 80. The 253 codes end
    // at i = 252, in column 13 of row 8.
    SetTextCursor(static_cast<std::int16_t>(1 + i % 80), static_cast<std::int16_t>(5 + i / 80));
    platform::Write(all.substr(i, 1));
    ASSERT_EQ(Cell(static_cast<int>(1 + i % 80), static_cast<int>(5 + i / 80)), static_cast<std::uint8_t>(all[i]));
  }
  // A cell replaces what was there, background bits included.
  std::fill(VisibleScreen(), VisibleScreen() + RasterBytes, 0xFF);
  SetTextCursor(2, 2);
  // Built with an explicit length, as a literal holding only a zero would convert to an empty
  // string.
  platform::Write(std::string(1, '\0'));
  EXPECT_EQ(Cell(2, 2), 0);
}

TEST_F(GraphicsTextTest, CursorOutOfRangeChangesNothing) {
  SetTextCursor(7, 9);
  // The pairs {1, 26} and {1, 0} have a good column, which must not be taken over alone.
  for (auto [c, r] : {std::pair{0, 5}, {81, 5}, {1, 26}, {1, 0}, {-1, -1}}) {
    SetTextCursor(static_cast<std::int16_t>(c), static_cast<std::int16_t>(r));
    EXPECT_EQ(Kit.raster.TextColumn, 7);
    EXPECT_EQ(Kit.raster.TextRow, 9);
  }
}

TEST_F(GraphicsTextTest, SecondEnterKeepsTheFirstSavedOutput) {
  EnterGraphics();
  EXPECT_EQ(Kit.raster.SavedOutput.write, original_write);
  EndGraphic();
  EXPECT_EQ(platform::Output.write, original_write);
  EXPECT_EQ(platform::VideoGetMode(), platform::VideoModeGraphics) << "the second enter saved mode 6";
  // EndGraphic went back to mode 6 and Reset will not call it again, so the test itself restores
  // text mode for those that follow.
  platform::VideoSetMode(platform::VideoModeText);
}

TEST_F(GraphicsTextTest, CellFontIsReadOncePerRun) {
  EndGraphic();
  kittest::Files()["8x8.FON"].assign(2048, 0);
  EnterGraphics();
  // Row 1 of 'A' is 0x41 ^ 1 = 0x40; had the file been read again, it would be 0.
  EXPECT_EQ(Kit.raster.CellFont[8 * 'A' + 1], 'A' ^ 1);
}

TEST(CellFontFile, MissingFileGivesBlankCells) {
  kittest::Install({});
  Kit.raster.CellFontLoaded = false;
  // The filler shows that a missing file clears the table and does not just leave it alone.
  Kit.raster.CellFont.fill(0x77);
  EnterGraphics();
  EXPECT_TRUE(Kit.raster.CellFontLoaded);
  EXPECT_EQ(std::count(Kit.raster.CellFont.begin(), Kit.raster.CellFont.end(), 0), 2048);
  kittest::Reset();
}

TEST(CellFontFile, ShortFileEndsWithReadError) {
  auto result = kittest::RunChild([] {
    // One byte short of the 2048 that 256 glyphs of eight rows need. The name in small letters is
    // found too.
    kittest::Install({{{"8x8.fon", std::vector<std::uint8_t>(2047, 1)}}});
    Kit.raster.CellFontLoaded = false;
    EnterGraphics();
  });
  EXPECT_EQ(result.exit_code, 100);
  EXPECT_EQ(result.out, "Runtime error 100 at 0002:0001.\r\n");
}

TEST(EndGraphicUnentered, LeavesConsoleAndOutputUsable) {
  auto result = kittest::RunChild([] {
    EndGraphic();
    platform::Write("still here");
    // The mode is reported through the exit code, because a failed expectation inside the child
    // would not reach the parent.
    _exit(platform::VideoGetMode() == platform::VideoModeText ? 0 : 2);
  });
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out, "still here");
}

}  // namespace
