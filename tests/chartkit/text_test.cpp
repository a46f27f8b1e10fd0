// SPDX-License-Identifier: GPL-2.0-or-later
// Text in the 4x6 font and window frames with caption bands.
#include "chartkit/text.h"

#include <gtest/gtest.h>

#include <string>

#include "chartkit/lines.h"
#include "chartkit/raster.h"
#include "chartkit/windows.h"
#include "tests/chartkit/kit_support.h"

namespace {

using namespace chartkit;
using namespace kittest;

// Draws text and window frames in a started kit and compares the lit pixels with sets built from
// blocks, text cells and outlines. TextTest starts the kit before a test and resets it afterwards;
// FrameTest builds on it and adds a window 2 with its own world and caption. The fixture's font
// has solid cells, so a glyph appears as a 4 by 6 block whose corners give its place, scale and
// cut. The kit's state is global, so loops that draw several pictures clear the raster between
// them.
class TextTest : public testing::Test {
 protected:
  void SetUp() override { StartKit(KitFiles(SolidFont())); }
  void TearDown() override { Reset(); }
};

TEST_F(TextTest, GlyphRowsComeFromTheNibblesInTheirOrder) {
  // Glyph 'A': one pixel a row, at the columns 0, 3, 2, 1, 1, 0.
  const int at = 3 * ('A' - 32);
  // A glyph takes three bytes, counted from code 32, so 'A' starts at 3 * 33 = 99. The last byte
  // holds the top two rows, and in each byte the low nibble is the upper row. The highest bit of a
  // nibble is the left column: 0x18 gives row 0 column 0, pixel (10,19), then row 1 column 3,
  // pixel (13,20).
  Kit.text.GlyphTable[at] = 0x84;      // row 4: 0100, row 5: 1000
  Kit.text.GlyphTable[at + 1] = 0x42;  // row 2: 0010, row 3: 0100
  Kit.text.GlyphTable[at + 2] = 0x18;  // row 0: 1000, row 1: 0001
  PutText(10, 20, 1, "A");
  EXPECT_EQ(Difference({{10, 19}, {13, 20}, {12, 21}, {11, 22}, {11, 23}, {10, 24}}, LitPixels()), "");
}

struct Placement {
  const char* name;
  int x, y, scale;
  std::string text;
  int cells;       // solid cells expected from the pen
  int skip_cells;  // cells left blank before them (characters without glyph)
};

TEST_F(TextTest, GlyphsArePlacedFromThePenAndScaled) {
  // Split literals such as "\x80" "C" are needed because a hex escape takes in each hex digit that
  // follows it. The text of 100 would end near column 597 and still fit the raster, so what stops
  // it at 80 is the length limit and not the right edge.
  const Placement cases[] = {
      {"two glyphs at scale 1", 10, 20, 1, "AB", 2, 0},
      {"scale 2 at the left edge", 0, 10, 2, "AB", 2, 0},
      {"scale 3", 100, 50, 3, "xyz", 3, 0},
      {"scale 0 draws nothing", 10, 20, 0, "AB", 0, 0},
      {"scale 256 is scale 0", 10, 20, 256, "AB", 0, 0},
      {"a character without glyph still moves the pen", 10, 20, 1, std::string("\x01") + "B", 1, 1},
      {"code 127 and above have no glyph", 10, 20, 2,
       "\x7f\x80"
       "C",
       1, 2},
      {"a trailing escape ends the text", 10, 20, 1, "AB\x1b", 2, 0},
      {"an empty text", 10, 20, 1, "", 0, 0},
      {"a text of 100 characters draws its first 80", 0, 100, 1, std::string(100, 'M'), 80, 0},
  };
  for (const Placement& c : cases) {
    SCOPED_TRACE(c.name);
    FillWindowPattern(0);
    PutText(static_cast<std::int16_t>(c.x), static_cast<std::int16_t>(c.y), static_cast<std::int16_t>(c.scale), c.text);
    Pixels expected;
    // Only the low byte of the scale counts, so 256 becomes 0 and no cell is expected.
    const int s = c.scale & 0xFF;
    // A cell is 6 columns wide at scale 1, two of them blank. With scale 2 and two characters
    // without glyph the block for "C" starts at 10 + 6 * 2 * 2 = 34.
    AddTextCells(expected, c.x + 6 * s * c.skip_cells, c.y, s, c.cells);
    EXPECT_EQ(Difference(expected, LitPixels()), "");
  }
}

TEST_F(TextTest, TheExampleCellsOfTwoGlyphs) {
  // Literal corners check the placement without relying on AddTextCells. The pen marks the left
  // column but not the top row: at scale 1 the cell starts one row above it (20 gives 19), at
  // scale 2 three rows above (10 gives 7).
  PutText(10, 20, 1, "AB");
  Pixels expected;
  AddBlock(expected, 10, 19, 13, 24);
  AddBlock(expected, 16, 19, 19, 24);
  EXPECT_EQ(Difference(expected, LitPixels()), "");
  FillWindowPattern(0);
  PutText(0, 10, 2, "AB");
  expected.clear();
  AddBlock(expected, 0, 7, 7, 18);
  AddBlock(expected, 12, 7, 19, 18);
  EXPECT_EQ(Difference(expected, LitPixels()), "");
}

struct ClipCase {
  const char* name;
  bool clipping;
  int x, y, scale;
  // Both corners are inclusive. The pen 78 at scale 1 covers columns 78 to 81, which the window's
  // last column 79 cuts to 78 and 79.
  int cx1, cy1, cx2, cy2;  // the expected block: the cell cut as it must be
};

TEST_F(TextTest, GlyphsAreCutAtTheWindowWhileClippingAndAtTheRasterAlways) {
  // Window 2: byte columns 2 to 9 (pixels 16 to 79), rows 30 to 60.
  SetWindowArea(2, 2, 30, 9, 60);
  UseWindow(2);
  const ClipCase cases[] = {
      {"straddling the right edge", true, 78, 40, 1, 78, 39, 79, 44},
      {"straddling the right edge, unclipped", false, 78, 40, 1, 78, 39, 81, 44},
      {"straddling the left edge", true, 14, 40, 1, 16, 39, 17, 44},
      {"straddling the top row", true, 20, 30, 1, 20, 30, 23, 34},
      {"straddling the bottom row", true, 20, 58, 1, 20, 57, 23, 60},
      {"off the raster's right and bottom", false, 637, 197, 1, 637, 196, 639, 199},
      {"off the raster's left and top", false, -2, 0, 1, 0, 0, 1, 4},
      {"scale 255 near the corner", false, 600, 150, 255, 600, 0, 639, 199},
  };
  for (const ClipCase& c : cases) {
    SCOPED_TRACE(c.name);
    Kit.windows.Clipping = c.clipping;
    // A fill reaches just the selected window. Window 1 is chosen to clear the whole raster,
    // otherwise pixels that an unclipped case left outside window 2 would show up in the next one.
    UseWindow(1);
    FillWindowPattern(0);
    UseWindow(2);
    PutText(static_cast<std::int16_t>(c.x), static_cast<std::int16_t>(c.y), static_cast<std::int16_t>(c.scale), "W");
    Pixels expected;
    AddBlock(expected, c.cx1, c.cy1, c.cx2, c.cy2);
    EXPECT_EQ(Difference(expected, LitPixels()), "");
  }
}

TEST_F(TextTest, PensFarOffTheRasterDrawNothing) {
  Kit.windows.Clipping = false;
  const std::int16_t far[][2] = {{32767, 32767}, {-32768, -32768}, {32767, 100}, {100, -32768}, {100, 32767}};
  // At scale 255 the 80 characters advance 6 * 255 * 80 = 122400 columns, far more than 16 bits
  // hold, so a sum that wrapped could land back on the raster. From the pen (-32768, -32768) the
  // text does cross the visible columns, and only its rows keep it off.
  for (const auto& pen : far) PutText(pen[0], pen[1], 255, std::string(80, 'W'));
  EXPECT_EQ(LitPixels().size(), 0u);
}

// Covers a text that draws nothing, glyphs followed by a symbol, and glyphs with PixelMode already
// on. The last call shows that the mode is put back to its former value and not simply switched
// off.
TEST_F(TextTest, TextLeavesPixelModeAndTheLineStyleAsTheyWere) {
  ChooseLineStyle(3);
  Kit.windows.PixelMode = false;
  PutText(10, 20, 1, "");
  EXPECT_EQ(Kit.lines.LineStyle, 3);
  EXPECT_FALSE(Kit.windows.PixelMode);
  PutText(10, 20, 1,
          "AB\x1b"
          "4");
  EXPECT_EQ(Kit.lines.LineStyle, 3);
  EXPECT_FALSE(Kit.windows.PixelMode);
  Kit.windows.PixelMode = true;
  PutText(10, 20, 1, "AB");
  EXPECT_TRUE(Kit.windows.PixelMode);
}

TEST_F(TextTest, InkZeroClearsGlyphPixels) {
  FillWindowPattern(0xFF);
  Kit.raster.Ink = 0;
  PutText(10, 20, 1, "A");
  // The range is one column wider than the glyph on both sides: columns 10 to 13 must be dark,
  // while 9 and 14 must still be lit from the fill.
  for (int y = 19; y <= 24; ++y)
    for (int x = 9; x <= 14; ++x) EXPECT_EQ(Lit(x, y), x < 10 || x > 13) << x << "," << y;
}

struct WorldCase {
  const char* name;
  bool pixel_mode;
  double x, y;
  int pen_x, pen_y;
};

TEST_F(TextTest, WorldPositionsBecomePens) {
  SetWorldArea(1, 0, 0, 1000, 1000);
  UseWorld(1);
  // The window is selected after the world because this call computes the transform from the world
  // then in use. Here it maps 0..1000 to 0..639 and 0..199, so 490 becomes 490 * 0.639 = 313.11
  // and the pen is 313.
  UseWindow(1);
  const WorldCase cases[] = {
      {"WEEK of the chart", false, 490, 975, 313, 194},
      {"letter P of the chart", false, 20, 400, 12, 79},
      {"label 0 of the chart", false, 60, 900, 38, 179},
      {"pixels while PixelMode, truncated", true, 10.9, 20.7, 10, 20},
      {"pixels, negative toward zero", true, -0.9, 20.2, 0, 20},
  };
  for (const WorldCase& c : cases) {
    SCOPED_TRACE(c.name);
    FillWindowPattern(0);
    Kit.windows.PixelMode = c.pixel_mode;
    PutTextAtWorld(c.x, c.y, 1, "A");
    Kit.windows.PixelMode = false;
    Pixels expected;
    AddTextCells(expected, c.pen_x, c.pen_y, 1, 1);
    EXPECT_EQ(Difference(expected, LitPixels()), "");
  }
}

// Converting a double such as 1e300 straight to a 16-bit integer is undefined in C++, so values
// have to be limited first. The points run twice because world positions and PixelMode positions
// are converted differently.
TEST_F(TextTest, WorldPositionsBeyondTheRasterDrawNothing) {
  Kit.windows.Clipping = false;
  const double points[][2] = {{2000, 100}, {-5000, 100}, {100, 1e9}, {-1e300, 1e300}, {1e12, -1e12}};
  for (const auto& p : points) PutTextAtWorld(p[0], p[1], 1, "WWW");
  Kit.windows.PixelMode = true;
  for (const auto& p : points) PutTextAtWorld(p[0], p[1], 1, "WWW");
  EXPECT_EQ(LitPixels().size(), 0u);
}

struct SymbolAdvance {
  const char* name;
  std::string text;
  // Counted from the pen at 300. The cases follow 3 times the symbol's size, plus one size for
  // number 5 and two for number 7: "3@2" gives 3 * 2 = 6, and number 7 at size 1 gives 3 + 2 = 5.
  int b_column;  // where the glyph after the symbol starts
};

TEST_F(TextTest, SymbolsMoveThePenBySize) {
  const SymbolAdvance cases[] = {
      {"plus at the text's scale",
       "\x1b"
       "1B",
       3},
      {"diamond moves a further size",
       "\x1b"
       "5B",
       4},
      {"cross with bar moves a further two sizes",
       "\x1b"
       "7B",
       5},
      {"size from the digit after @",
       "\x1b"
       "3@2B",
       6},
      {"a size that is no digit counts as 0",
       "\x1b"
       "3@xB",
       0},
      {"number 9 draws nothing but moves",
       "\x1b"
       "9B",
       3},
      {"a number that is no digit counts as 0",
       "\x1b"
       "qB",
       3},
      {"@ without a size character is a glyph",
       "\x1b"
       "0@",
       3},
  };
  for (const SymbolAdvance& c : cases) {
    SCOPED_TRACE(c.name);
    FillWindowPattern(0);
    PutText(300, 100, 1, c.text);
    // Whatever the symbol draws lies left of the next glyph; the glyph's
    // first column is the leftmost lit pixel of rows 99 to 104 from there.
    Pixels expected;
    // The scale stays 1 here even after "@2", because a size given to a symbol does not carry over
    // to the glyphs behind it. The single cell also proves that the size character is consumed,
    // even when it is no digit as in "@x".
    AddTextCells(expected, 300 + c.b_column, 100, 1, 1);
    Pixels glyph;
    for (const Pixel& px : LitPixels())
      if (px.first >= 300 + c.b_column) glyph.insert(px);
    EXPECT_EQ(Difference(expected, glyph), "");
  }
}

// Number 4 is the filled square and number 3 its outline, both with the same corners. At size 2
// they are five pixels a side, from the pen's column and one row above the pen: 20 to 24 and 29 to
// 33.
TEST_F(TextTest, SquareSymbolsHaveTheirCorners) {
  PutText(20, 30, 1,
          "\x1b"
          "4@2");
  Pixels expected;
  AddBlock(expected, 20, 29, 24, 33);
  EXPECT_EQ(Difference(expected, LitPixels()), "");
  FillWindowPattern(0);
  PutText(20, 30, 1,
          "\x1b"
          "3@2");
  expected.clear();
  AddOutline(expected, 20, 29, 24, 33);
  EXPECT_EQ(Difference(expected, LitPixels()), "");
}

TEST_F(TextTest, SymbolsStayNearTheirCentreAndInsideTheWindow) {
  SetWindowArea(2, 2, 30, 9, 60);
  UseWindow(2);
  for (char number = '1'; number <= '8'; ++number) {
    SCOPED_TRACE(number);
    UseWindow(1);
    FillWindowPattern(0);
    UseWindow(2);
    // The allowed box, columns 36 to 56 and rows 40 to 53, lies wholly inside window 2 (16 to 79
    // and 30 to 60), so this half tests the symbol's own extent and not the clipping.
    PutText(40, 45, 1, std::string("\x1b") + number + "@3");
    const Pixels lit = LitPixels();
    EXPECT_FALSE(lit.empty());
    for (const Pixel& px : lit) {
      EXPECT_GE(px.first, 40 - 4);
      EXPECT_LE(px.first, 40 + 16);
      EXPECT_GE(px.second, 45 - 5);
      EXPECT_LE(px.second, 45 + 8);
    }
    // Cut at the window: the same symbol on its left edge stays in it.
    UseWindow(1);
    FillWindowPattern(0);
    UseWindow(2);
    PutText(14, 31, 1, std::string("\x1b") + number + "@3");
    for (const Pixel& px : LitPixels()) {
      EXPECT_GE(px.first, 16);
      EXPECT_GE(px.second, 30);
    }
  }
}

// Frames.

constexpr int Band = 10;

class FrameTest : public TextTest {
 protected:
  // Window 2 with a caption, selected with a world of its own.
  void Window2(int c1, int r1, int c2, int r2, const std::string& caption) {
    // The order matters: defining the area clears the caption, so the caption must follow it, and
    // UseWindow comes last because it builds the transform from the world selected before it.
    SetWindowArea(2, static_cast<std::int16_t>(c1), static_cast<std::int16_t>(r1), static_cast<std::int16_t>(c2),
                  static_cast<std::int16_t>(r2));
    SetWindowCaption(2, caption);
    SetWorldArea(2, 0, 0, 42, 25);
    UseWorld(2);
    UseWindow(2);
  }
};

// The picture of a band on a cleared screen: lit inside the unlit ring, the
// caption's solid cells unlit, the reduced window outlined below.
Pixels BandPicture(int left, int right, int r1, int r2, int length) {
  Pixels p;
  AddBlock(p, left + 1, r1 + 1, right - 1, r1 + 8);
  Pixels caption;
  // Centres the text with integer division. For columns 56 to 575 and 18 characters: 58 + (519 -
  // 108) / 2 = 58 + 205 = 263. The pen row r1 + 3 puts the cells on rows r1 + 2 to r1 + 7.
  AddTextCells(caption, left + 2 + (right - left - 6 * length) / 2, r1 + 3, 1, length);
  for (const Pixel& px : caption) p.erase(px);
  AddOutline(p, left, r1 + Band, right, r2);
  return p;
}

TEST_F(FrameTest, TheBandOfTheNormalChartsWindow) {
  Kit.windows.Captions = true;
  Window2(7, 0, 71, 179, "Normal Weight Gain");
  FrameWindow();
  Pixels expected = BandPicture(56, 575, 0, 179, 18);
  EXPECT_EQ(Difference(expected, LitPixels()), "");
  // The caption's cells: 18 of them from column 263 to 368.
  for (int k = 0; k < 18; ++k) {
    // Two opposite corners of a cell must be dark, while the first blank column behind it, 4 to
    // the right, keeps the light of the band.
    EXPECT_FALSE(Lit(263 + 6 * k, 2));
    EXPECT_FALSE(Lit(263 + 6 * k + 3, 7));
    EXPECT_TRUE(Lit(263 + 6 * k + 4, 5));
  }
  EXPECT_TRUE(Lit(262, 5));
  EXPECT_TRUE(Lit(369, 5));
  // The window is reduced and reselected: rows 10 to 179, the transform too.
  EXPECT_EQ(Kit.windows.WindowTable[1].first_row, 10);
  EXPECT_EQ(Kit.windows.WindowTable[1].last_row, 179);
  EXPECT_TRUE(Kit.windows.WindowTable[1].band_drawn);
  EXPECT_EQ(Kit.windows.ActiveView.first_row, 10);
  EXPECT_EQ(Kit.windows.ActiveView.last_row, 179);
  // The transform has to follow the reduced area: 179 - 10 = 169 rows for 25 world units. World y
  // 8 then maps to 10 + 8 * 6.76 = 64.08, hence 64 below.
  EXPECT_DOUBLE_EQ(Kit.windows.ActiveView.offset_y, 10);
  EXPECT_DOUBLE_EQ(Kit.windows.ActiveView.scale_y, 169.0 / 25);
  EXPECT_EQ(WorldToPixelX(7), 142);
  EXPECT_EQ(WorldToPixelY(8), 64);
  // Modes and ink as before.
  EXPECT_FALSE(Kit.windows.PixelMode);
  EXPECT_TRUE(Kit.windows.Clipping);
  EXPECT_EQ(Kit.raster.Ink, 255);
}

struct BandCondition {
  const char* name;
  bool captions;
  int c1, r1, c2, r2;
  std::string caption;
  bool band;
};

// The height test needs a distance of at least 11 between first and last row. For the width, 10
// characters take 60 of the 64 pixels and are still refused, so the limit is tighter than the bare
// text width.
TEST_F(FrameTest, TheBandIsDrawnOnlyWhenItsConditionsHold) {
  const BandCondition cases[] = {
      {"a tall window with a caption", true, 2, 20, 30, 120, "Caption", true},
      {"captions off", false, 2, 20, 30, 120, "Caption", false},
      {"no caption", true, 2, 20, 30, 120, "", false},
      {"10 rows between first and last: plain", true, 2, 20, 30, 30, "Caption", false},
      {"11 rows between first and last: band", true, 2, 20, 30, 31, "Caption", true},
      {"columns 0 to 7, 9 characters fit", true, 0, 20, 7, 120, "123456789", true},
      {"columns 0 to 7, 10 characters do not", true, 0, 20, 7, 120, "1234567890", false},
  };
  for (const BandCondition& c : cases) {
    SCOPED_TRACE(c.name);
    UseWindow(1);
    FillWindowPattern(0);
    Kit.windows.Captions = c.captions;
    // Defining the window anew also undoes the reduction and the band mark left by the case
    // before, so each case starts from its full height.
    Window2(c.c1, c.r1, c.c2, c.r2, c.caption);
    FrameWindow();
    const int left = 8 * c.c1, right = 8 * c.c2 + 7;
    Pixels expected;
    if (c.band) {
      expected = BandPicture(left, right, c.r1, c.r2, static_cast<int>(c.caption.size()));
    } else {
      AddOutline(expected, left, c.r1, right, c.r2);
    }
    EXPECT_EQ(Difference(expected, LitPixels()), "");
    EXPECT_EQ(Kit.windows.WindowTable[1].band_drawn, c.band);
    EXPECT_EQ(Kit.windows.WindowTable[1].first_row, c.band ? c.r1 + Band : c.r1);
    EXPECT_EQ(Kit.windows.ActiveView.first_row, c.band ? c.r1 + Band : c.r1);
    EXPECT_EQ(Kit.windows.WindowTable[1].last_row, c.r2);
  }
}

// The first frame leaves the window reduced to row 10. The second must take the band's rows back
// in before drawing, otherwise the area would shrink by another 10 rows with each call.
TEST_F(FrameTest, FramingATallWindowAgainGivesTheSameAreaAndPicture) {
  Kit.windows.Captions = true;
  Window2(7, 0, 71, 179, "Normal Weight Gain");
  FrameWindow();
  const Pixels first = LitPixels();
  FrameWindow();
  EXPECT_EQ(Difference(first, LitPixels()), "");
  EXPECT_EQ(Kit.windows.WindowTable[1].first_row, 10);
  EXPECT_EQ(Kit.windows.ActiveView.first_row, 10);
  EXPECT_TRUE(Kit.windows.WindowTable[1].band_drawn);
}

TEST_F(FrameTest, AShortWindowLosesItsBandOnTheSecondFrame) {
  Kit.windows.Captions = true;
  Window2(2, 0, 30, 15, "Short");
  FrameWindow();
  EXPECT_EQ(Kit.windows.ActiveView.first_row, 10);
  EXPECT_EQ(Kit.windows.ActiveView.last_row, 15);
  const Pixels band = BandPicture(16, 247, 0, 15, 5);
  EXPECT_EQ(Difference(band, LitPixels()), "");
  FrameWindow();  // rows 10 to 15 now: 5 < 11, a plain outline
  EXPECT_FALSE(Kit.windows.WindowTable[1].band_drawn);
  EXPECT_EQ(Kit.windows.ActiveView.first_row, 10);
  // The second frame erases nothing, so the old band stays on the screen. Its outline falls on the
  // one already drawn, and the expected set does not grow.
  Pixels expected = band;
  AddOutline(expected, 16, 10, 247, 15);
  EXPECT_EQ(Difference(expected, LitPixels()), "");
}

// Once captions are off, the rows taken by the band are not given back: the window stays at 20 +
// 10 = 30, and only the band mark is cleared.
TEST_F(FrameTest, CaptionsOffAfterABandFrameTheReducedArea) {
  Kit.windows.Captions = true;
  Window2(2, 20, 30, 120, "Caption");
  FrameWindow();
  const Pixels band = LitPixels();
  CaptionsOff();
  UseWindow(1);
  FillWindowPattern(0);
  UseWindow(2);
  FrameWindow();
  Pixels expected;
  AddOutline(expected, 16, 30, 247, 120);
  EXPECT_EQ(Difference(expected, LitPixels()), "");
  EXPECT_EQ(Kit.windows.WindowTable[1].first_row, 30);
  EXPECT_FALSE(Kit.windows.WindowTable[1].band_drawn);
}

// Whether a band is drawn depends on the caption's length and not on its pixels, so blank glyphs
// leave the lit block unbroken.
TEST_F(FrameTest, AnEmptyFontGivesAPlainBandWithItsRing) {
  Kit.text.GlyphTable.fill(0);
  Kit.windows.Captions = true;
  Window2(7, 0, 71, 179, "Normal Weight Gain");
  FrameWindow();
  Pixels expected;
  AddBlock(expected, 57, 1, 574, 8);
  AddOutline(expected, 56, 10, 575, 179);
  EXPECT_EQ(Difference(expected, LitPixels()), "");
}

TEST_F(FrameTest, WithInkZeroTheBandIsTheInverse) {
  Kit.windows.Captions = true;
  Window2(2, 20, 30, 120, "Caption");
  UseWindow(1);
  FillWindowPattern(0xFF);
  UseWindow(2);
  Kit.raster.Ink = 0;
  FrameWindow();
  EXPECT_EQ(Kit.raster.Ink, 0);
  const Pixels lit_on_clear = BandPicture(16, 247, 20, 120, 7);
  // The range reaches a few pixels beyond the window on each side to show that the surroundings
  // stay lit. ASSERT stops at the first wrong pixel, as more than 27000 are compared.
  for (int y = 15; y <= 125; ++y)
    for (int x = 10; x <= 255; ++x) ASSERT_EQ(Lit(x, y), !lit_on_clear.count({x, y})) << x << "," << y;
}

TEST_F(FrameTest, AFrameWindowDrawsInTheLineStyle) {
  ChooseLineStyle(1);
  Window2(2, 20, 30, 120, "");
  FrameWindow();
  EXPECT_EQ(Kit.lines.LineStyle, 1);
  // A dashed outline: fewer pixels than the solid border.
  Pixels solid;
  AddOutline(solid, 16, 20, 247, 120);
  const Pixels lit = LitPixels();
  // The count alone would accept pixels in the wrong place, so the loop also requires each lit
  // pixel to lie on the solid outline.
  EXPECT_LT(lit.size(), solid.size());
  for (const Pixel& px : lit) EXPECT_TRUE(solid.count(px));
}

}  // namespace
