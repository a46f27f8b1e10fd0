// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "platform/graph/default_font.h"
#include "platform/graph/graph.h"
#include "platform/runtime/ending.h"
#include "tests/platform/fake_display.h"
#include "tests/platform/graph_fixture.h"
#include "tests/support/seam.h"

using namespace platform;
using graphtest::Display;

namespace {

class Graph : public graphtest::GraphFixture {};

// What a driver must report in its highest mode, and what the rendered picture must say about
// itself.
struct DriverCase {
  int driver;
  int max_mode, width, height, max_colour;
  bool two_colour;
  int aspect_x, aspect_y;
};

TEST_F(Graph, EveryDriverStartsInItsModesHighestLast) {
  const DriverCase cases[] = {
      {CGA, 4, 640, 200, 1, true, 5, 12},       {MCGA, 5, 640, 480, 1, true, 1, 1},
      {EGA, 1, 640, 350, 15, false, 35, 48},    {EGA64, 1, 640, 350, 3, false, 35, 48},
      {EGAMono, 0, 640, 350, 1, true, 35, 48},  {IBM8514, 1, 1024, 768, 255, false, 1, 1},
      {HercMono, 0, 720, 348, 1, true, 29, 45}, {ATT400, 5, 640, 400, 1, true, 5, 6},
      {VGA, 2, 640, 480, 15, false, 1, 1},      {PC3270, 0, 720, 350, 1, true, 35, 54},
  };
  for (const DriverCase& c : cases) {
    SCOPED_TRACE(c.driver);
    Start(c.driver);
    EXPECT_EQ(GetMaxMode(), c.max_mode);
    EXPECT_EQ(GetMaxX(), c.width - 1);
    EXPECT_EQ(GetMaxY(), c.height - 1);
    EXPECT_EQ(GetMaxColor(), c.max_colour);
    Screen screen;
    ASSERT_NE(Display.render, nullptr);
    Display.render(screen);
    EXPECT_EQ(screen.width, c.width);
    EXPECT_EQ(screen.height, c.height);
    // One entry a pixel, row after row: the pixel (x, y) is at y * width + x.
    EXPECT_EQ(screen.pixels.View().size(), static_cast<std::size_t>(c.width * c.height));
    EXPECT_EQ(screen.two_colour, c.two_colour);
    EXPECT_EQ(screen.foreground, 15);
    // Multiplied crosswise so that only the ratio counts: 10:24 would pass for 5:12.
    EXPECT_EQ(screen.aspect_x * c.aspect_y, screen.aspect_y * c.aspect_x);
    CloseGraph();
  }
}

TEST_F(Graph, InitGraphStartsInTheGivenModeAndDetectionPicksVga) {
  std::int16_t driver = VGA, mode = 0;
  InitGraph(driver, mode, "");
  EXPECT_EQ(GraphResult(), GrOk);
  EXPECT_EQ(GetMaxY(), 199);  // VGA mode 0
  EXPECT_EQ(Display.starts, 1);
  CloseGraph();
  // Both arguments are passed by reference: detection replaces Detect with the driver found and
  // the old mode 0 with that driver's highest, 2.
  driver = Detect;
  InitGraph(driver, mode, "");
  EXPECT_EQ(GraphResult(), GrOk);
  EXPECT_EQ(driver, VGA);
  EXPECT_EQ(mode, 2);
  EXPECT_EQ(GetMaxX(), 639);
  EXPECT_EQ(GetMaxY(), 479);
}

TEST_F(Graph, DriverFileNamesMatchIgnoringCase) {
  // Only the lower-case name is left, so Start succeeds only if the lookup ignores case.
  files.erase("EGAVGA.BGI");
  files["egavga.bgi"] = graphtest::ShareFile("EGAVGA.BGI");
  Start(VGA);
  EXPECT_EQ(GetMaxY(), 479);
}

// One failure each: its code, the line on standard error, nothing shown.
struct FailureCase {
  const char* what;
  int driver;
  int code;
  const char* complaint;
};

// Flips a single bit and keeps the length, so only a check of the contents can notice. `at` must
// lie inside the file; the copy passed by value leaves the caller's bytes whole.
std::vector<std::uint8_t> Damaged(std::vector<std::uint8_t> bytes, std::size_t at) {
  bytes[at] ^= 0x10;
  return bytes;
}

TEST_F(Graph, InitGraphFailsWithADistinctCodeForEachCause) {
  const std::vector<std::uint8_t> ega = graphtest::ShareFile("EGAVGA.BGI");
  const FailureCase cases[] = {
      {"negative", -2, GrNotDetected, "graphics driver -2"},
      {"negative", -7, GrNotDetected, "graphics driver -7"},
      {"above 10", 11, GrInvalidDeviceNum, "no graphics driver 11"},
      {"above 10", 32767, GrInvalidDeviceNum, "no graphics driver 32767"},
      {"missing", VGA, GrFileNotFound, "EGAVGA.BGI missing"},
      {"foreign", VGA, GrInvalidDriver, "EGAVGA.BGI not a file of this graphics library"},
      {"empty", VGA, GrInvalidDriver, "EGAVGA.BGI not a file of this graphics library"},
      {"bit flipped", VGA, GrInvalidDriver, "EGAVGA.BGI damaged"},
      {"cut short", VGA, GrInvalidDriver, "EGAVGA.BGI damaged"},
      {"another driver's file", VGA, GrInvalidDriver, "EGAVGA.BGI damaged"},
      {"pending", VGA, GrPendingFileError, "error (106) is still pending"},
      {"no display", VGA, GrNoDisplay, "no display"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Puts the intact file back first, so that a row sees only its own damage and not that of the
    // row before.
    files["EGAVGA.BGI"] = ega;
    const std::string what = c.what;
    if (what == "missing") files.erase("EGAVGA.BGI");
    if (what == "foreign") files["EGAVGA.BGI"] = {'M', 'Z', 0x90, 0, 3, 0, 0, 0, 4, 0, 0, 0, 0xFF, 0xFF};
    if (what == "empty") files["EGAVGA.BGI"] = {};
    if (what == "bit flipped") files["EGAVGA.BGI"] = Damaged(ega, 40);
    if (what == "cut short") files["EGAVGA.BGI"].resize(ega.size() - 10);
    if (what == "another driver's file") files["EGAVGA.BGI"] = graphtest::ShareFile("CGA.BGI");
    dos::PendingFileError = what == "pending" ? 106 : 0;
    // A refusing display returns before it counts a start, so the check for 0 starts below holds
    // for this row too.
    Display.refuse = what == "no display";
    testing::internal::CaptureStderr();
    std::int16_t driver = static_cast<std::int16_t>(c.driver), mode = 0;
    InitGraph(driver, mode, "");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(GraphResult(), c.code);
    EXPECT_EQ(GraphResult(), GrOk);  // reading it resets it
    // The failure code is also written back into the driver argument.
    EXPECT_EQ(driver, c.code);
    EXPECT_EQ(Display.starts, 0);
    EXPECT_NE(err.find(c.complaint), std::string::npos) << err;
    // Exactly one newline means exactly one line of complaint, with nothing added by a later step.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(GetMaxX(), 0);
  }
}

TEST_F(Graph, CloseGraphAndEveryEndingGiveTheDisplayBack) {
  Start(VGA);
  EXPECT_TRUE(Display.shown);
  RunCleanups();  // what a run-time error or a signal does first
  EXPECT_FALSE(Display.shown);
  // Starting again after the cleanups have run must work as it does the first time.
  Start(VGA);
  EXPECT_TRUE(Display.shown);
  CloseGraph();
  EXPECT_FALSE(Display.shown);
  EXPECT_EQ(GetMaxX(), 0);
  CloseGraph();  // twice is harmless
}

// A mode is entered clear whatever was drawn before, in it or in a larger
// one, and however often modes were entered with nothing drawn between.
TEST_F(Graph, EveryModeIsEnteredClear) {
  // The order of the steps matters. For example, VGA mode 2 is drawn full, the smaller mode 0 is
  // entered, then mode 2 again: pixels left below row 199 by the first step would show up in the
  // third.
  const struct {
    int driver, mode;
    bool draw;  // afterwards: lines (on and off the screen) and text everywhere
  } steps[] = {
      {VGA, 2, true},     {VGA, 0, false},     {VGA, 2, false},  {VGA, 2, true},  {VGA, 2, false},
      {IBM8514, 1, true}, {IBM8514, 0, false}, {VGA, 0, true},   {VGA, 1, false}, {IBM8514, 1, false},
      {IBM8514, 1, true}, {VGA, 2, false},     {EGA64, 1, true}, {VGA, 2, false},
  };
  // Matches no driver in the table, so the first step goes through InitGraph.
  int driver = -1;
  for (const auto& step : steps) {
    SCOPED_TRACE(testing::Message() << "driver " << step.driver << " mode " << step.mode);
    // The same driver changes mode with SetGraphMode while graphics stay open; another driver
    // needs CloseGraph and InitGraph. Both ways in must give a clear frame.
    if (step.driver == driver) {
      SetGraphMode(step.mode);
    } else {
      CloseGraph();
      std::int16_t d = static_cast<std::int16_t>(step.driver), m = static_cast<std::int16_t>(step.mode);
      InitGraph(d, m, "");
      driver = step.driver;
    }
    ASSERT_EQ(GraphResult(), GrOk);
    EXPECT_EQ(LitCount(), 0);
    if (!step.draw) continue;
    const int w = GetMaxX(), h = GetMaxY();
    Line(0, 0, w, h);
    Line(w, 0, 0, h);
    SetViewPort(0, 0, w, h, ClipOff);
    // Runs along the last row and five pixels past both sides, where a missing limit would write
    // outside the row or the frame.
    Line(-5, h, w + 5, h);
    MoveTo(w / 2, h / 2);
    OutText("42");
    // Makes sure that there is something to clear. At 640x480 two diagonals and the bottom row
    // light about 1900 pixels, well over 639 + 479 = 1118.
    ASSERT_GT(LitCount(), w + h);
  }
}

TEST_F(Graph, SetGraphModeClearsAndRestoresEveryDefault) {
  Start(VGA);
  // From here to SetTextStyle, the colour, viewport, clipping, position, font, direction and size
  // are moved off their defaults, so that a setting that survives SetGraphMode is noticed below.
  SetColor(4);
  SetViewPort(100, 100, 200, 200, ClipOff);
  MoveTo(7, 9);
  Line(0, 0, 50, 0);
  SetTextStyle(SansSerifFont, VertDir, 6);
  SetGraphMode(GetMaxMode());
  EXPECT_EQ(LitCount(), 0);
  // Colour GetMaxColor, the whole screen clipped, current position (0, 0).
  LineTo(-5, 0);
  // The line to (-5, 0) has only its start on the screen, so this one pixel shows both the default
  // position and the default colour.
  EXPECT_EQ(GetPixel(0, 0), 15);
  Line(-10, 5, 700, 5);
  EXPECT_EQ(LitIn(0, 5, 639, 5).count, 640);
  // The default font, horizontal, size 1: one 8x8 cell a character.
  MoveTo(0, 100);
  OutText("AB");
  // 641 is the one pixel at (0, 0) plus the 640 of row 5; the rest is the text, and it must lie
  // wholly in two 8x8 cells.
  EXPECT_EQ(LitIn(0, 100, 15, 107).count, LitCount() - 641);
  const int before = LitCount();
  LineTo(16, 98);  // from the current position, moved past "AB"
  // "AB" moved the position from (0, 100) to (16, 100), just right of the two cells. The line up
  // to row 98 therefore adds exactly the rows 98, 99 and 100.
  EXPECT_EQ(LitCount(), before + 3);
  EXPECT_EQ(LitIn(16, 98, 16, 100).count, 3);
  EXPECT_EQ(GraphResult(), GrOk);
  // The highest VGA mode is 2, so 3 is the first number out of range.
  SetGraphMode(3);
  EXPECT_EQ(GraphResult(), GrInvalidMode);
}

TEST_F(Graph, ColoursAreLimitedToTheMode) {
  Start(CGA);
  // This mode has only the colours 0 and 1; a colour above the highest is drawn as 1.
  SetColor(4);
  Line(0, 0, 0, 0);
  EXPECT_EQ(GetPixel(0, 0), 1);
  Screen screen;
  Display.render(screen);
  EXPECT_TRUE(screen.two_colour);
  EXPECT_EQ(screen.pixels.View()[0], 1);
  CloseGraph();
  Start(EGA64);  // four colours shown as black, cyan, magenta, white
  // Puts the colours 0 to 3 side by side at the start of row 0, so that the first four rendered
  // entries show how they are translated.
  for (int c = 0; c < 4; ++c) {
    SetColor(c);
    Line(c, 0, c, 0);
  }
  Display.render(screen);
  EXPECT_EQ(screen.pixels.View()[0], 0);
  EXPECT_EQ(screen.pixels.View()[1], 3);
  EXPECT_EQ(screen.pixels.View()[2], 5);
  EXPECT_EQ(screen.pixels.View()[3], 15);
  CloseGraph();
  Start(VGA);  // the same screen again, for sixteen colours shown as they are
  SetColor(9);
  Line(1, 0, 1, 0);
  Display.render(screen);
  // `screen` still holds the 640x350 picture from before, so rendering must also make it larger.
  ASSERT_EQ(screen.pixels.View().size(), 640u * 480u);
  EXPECT_EQ(screen.pixels.View()[1], 9);
  // This pixel was 5 in the picture before; nothing of that may remain.
  EXPECT_EQ(screen.pixels.View()[2], 0);
}

// The real display layer over the frame, with a fake display that shows
// pictures (as a window, and as a terminal whose keys come from standard
// input): what the program draws after a picture was shown is shown again,
// and an unchanged frame is not.
TEST_F(Graph, WhatIsDrawnAfterAPictureIsShownAgain) {
  // Takes the fixture's recording calls out, so that Start reaches the display layer and, through
  // it, the fake.
  UseGraphDisplayCalls(nullptr);
  for (const DisplayInterface* display : {&fakedisplay::FakeDisplay, &fakedisplay::FakeStdinDisplay}) {
    SCOPED_TRACE(display->name);
    fakedisplay::Fake = fakedisplay::Log{};
    testsupport::Seam<const DisplayInterface> fake(UseDisplay, display);
    Start(VGA);
    DisplayRefresh();
    // A baseline rather than a fixed number, since Start may already have presented a frame; the
    // checks below count from it.
    const int presents = fakedisplay::Fake.presents;
    ASSERT_GE(presents, 1);
    DisplayRefresh();
    EXPECT_EQ(fakedisplay::Fake.presents, presents) << "nothing drawn, nothing sent";
    for (int x = 0; x < 3; ++x) {
      SetColor(12);
      // Draws in the last row, so a comparison of frames that stops short of the end would miss
      // the change.
      Line(x, 479, x, 479);
      DisplayRefresh();
      EXPECT_EQ(fakedisplay::Fake.presents, presents + x + 1);
      ASSERT_EQ(fakedisplay::Fake.shown.pixels.View().size(), 640u * 480u);
      EXPECT_EQ(fakedisplay::Fake.shown.pixels.View()[640 * 479 + x], 12);
    }
    SetColor(0);
    Line(0, 479, 2, 479);  // back to what was shown first
    DisplayRefresh();
    // Three single pixels and this erasing line make four new frames. Although the frame equals
    // the first one again, it differs from the last one shown and must be sent.
    EXPECT_EQ(fakedisplay::Fake.presents, presents + 4);
    EXPECT_EQ(fakedisplay::Fake.shown.pixels.View()[640 * 479], 0);
    CloseGraph();
    // Checked inside the loop body, while the seam still holds the fake: it is CloseGraph that
    // closes the display.
    EXPECT_EQ(fakedisplay::Fake.closes, 1);
  }
}

TEST_F(Graph, LinesIncludeBothEndsAndLineLeavesTheCurrentPosition) {
  Start(VGA);
  MoveTo(300, 300);
  Line(10, 20, 14, 22);
  EXPECT_EQ(LitIn(0, 0, 639, 479).count, 5);
  // The line falls one row in two columns. The exact heights at x = 11 and 13 are 20.5 and 21.5,
  // and both halves go to the larger row, 21 and 22.
  for (auto [x, y] : {std::pair{10, 20}, {11, 21}, {12, 21}, {13, 22}, {14, 22}}) EXPECT_EQ(GetPixel(x, y), 15);
  // Two neighbouring pixels are lit only if Line left the position at (300, 300).
  LineTo(301, 300);
  EXPECT_EQ(GetPixel(300, 300), 15);
  EXPECT_EQ(GetPixel(301, 300), 15);
  Line(5, 5, 5, 5);
  EXPECT_EQ(GetPixel(5, 5), 15);
}

TEST_F(Graph, ViewportOffsetsAndClipsEveryLine) {
  Start(VGA);
  SetViewPort(100, 50, 199, 149, ClipOn);
  LineTo(10, 10);  // SetViewPort moved the position to the viewport's (0, 0)
  // Read in viewport coordinates, like the drawing: this is the screen's pixel (100, 50).
  EXPECT_EQ(GetPixel(0, 0), 15);
  EXPECT_EQ(GetPixel(10, 10), 15);
  // Row 20 of the viewport is row 70 of the screen. Of the long line only the columns 100 to 199
  // remain, 100 pixels.
  Line(-50, 20, 500, 20);
  SetViewPort(0, 0, 639, 479, ClipOn);
  EXPECT_EQ(LitIn(0, 70, 639, 70).count, 100);
  EXPECT_EQ(LitIn(100, 70, 199, 70).count, 100);
  // Without clipping lines still stop at the screen edge.
  SetViewPort(100, 50, 199, 149, ClipOff);
  Line(-500, 30, 5000, 30);
  SetViewPort(0, 0, 639, 479, ClipOn);
  EXPECT_EQ(LitIn(0, 80, 639, 80).count, 640);
}

// Draws a line on the whole screen, then again through a viewport, and compares the pixels. Moving
// the end points to the edge and starting a new line there would round differently and shift some
// of them.
TEST_F(Graph, ClippedLinesKeepThePixelsOfTheWholeLine) {
  Start(VGA);
  const int lines[][4] = {
      {-300, -1000, 900, 1500}, {700, 10, -60, 470}, {5, -40000, 600, 40000}, {-100000, 300, 100000, 100}};
  for (const auto& l : lines) {
    SetGraphMode(GetMaxMode());
    Line(l[0], l[1], l[2], l[3]);
    std::vector<int> whole;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) whole.push_back(GetPixel(x, y));
    SetGraphMode(GetMaxMode());
    SetViewPort(200, 150, 400, 300, ClipOn);
    // The viewport's corner is subtracted so that the line takes the same course on the screen as
    // before.
    Line(l[0] - 200, l[1] - 150, l[2] - 200, l[3] - 150);
    SetViewPort(0, 0, 639, 479, ClipOn);
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) {
        const bool inside = x >= 200 && x <= 400 && y >= 150 && y <= 300;
        ASSERT_EQ(GetPixel(x, y), inside ? whole[y * 640 + x] : 0) << x << "," << y;
      }
  }
}

TEST_F(Graph, FarAwayPointsNeverWrapAround) {
  Start(VGA);
  // Up to a point 2^31 - 1 rows above: the line leaves at the top, near its
  // start column, and nothing appears anywhere else.
  Line(343, 306, 345, 306 - INT_MAX);
  const auto lit = LitIn(0, 0, 639, 479);
  // One pixel in each of the rows 306 down to 0. Two columns spread over 2^31 - 1 rows stay far
  // below half a column here, so x remains 343.
  EXPECT_EQ(lit.count, 307);
  EXPECT_EQ(lit.y1, 0);
  EXPECT_EQ(lit.x1, 343);
  EXPECT_EQ(lit.x2, 343);
  SetGraphMode(GetMaxMode());
  // The two ends are 2^32 - 1 apart, more than an int can hold, so the differences need a wider
  // type.
  Line(INT_MIN, INT_MIN, INT_MAX, INT_MAX);  // through the screen's corner region
  Line(INT_MIN, 100, INT_MAX, 100);
  Line(INT_MAX, INT_MAX, INT_MAX - 5, INT_MIN);  // far right: nothing
  const auto row = LitIn(0, 100, 639, 100);
  EXPECT_EQ(row.count, 640);
  // Row 100 has 640 pixels and the diagonal from (0, 0) to (479, 479) has 480; they share (100,
  // 100), which is counted once.
  EXPECT_EQ(LitIn(0, 0, 639, 479).count, 640 + 480 - 1);
  for (int y = 0; y < 480; ++y) EXPECT_EQ(GetPixel(y, y), 15);
}

TEST_F(Graph, SetViewPortRefusesRectanglesOffTheScreen) {
  Start(VGA);
  // The last column is 639 and the last row 479, so 640 and 480 are just one too far; the last two
  // rectangles have their corners in the wrong order.
  for (auto r : {std::array{-1, 0, 10, 10}, {0, 0, 640, 10}, {0, 0, 10, 480}, {20, 0, 10, 10}, {0, 20, 10, 10}}) {
    SetViewPort(r[0], r[1], r[2], r[3], ClipOn);
    EXPECT_EQ(GraphResult(), GrError);
  }
  Line(0, 0, 639, 0);  // still the whole screen
  EXPECT_EQ(LitIn(0, 0, 639, 0).count, 640);
}

TEST_F(Graph, ClearViewPortErasesExactlyTheViewport) {
  Start(VGA);
  for (int y = 0; y < 480; ++y) Line(0, y, 639, y);
  SetViewPort(95, 23, 511, 95, ClipOff);
  // Moves away from the corner, so that the LineTo below would leave a slanted line of several
  // pixels if ClearViewPort did not reset the position.
  MoveTo(5, 5);
  ClearViewPort();
  LineTo(0, 0);  // ClearViewPort moved the position to (0, 0)
  SetViewPort(0, 0, 639, 479, ClipOn);
  EXPECT_EQ(GetPixel(95, 23), 15);
  EXPECT_EQ(LitIn(95, 23, 511, 95).count, 1);
  // The viewport is 511 - 95 + 1 = 417 wide and 95 - 23 + 1 = 73 high. The screen loses those
  // 30441 pixels and gets back the one drawn by LineTo.
  EXPECT_EQ(LitCount(), 640 * 480 - 417 * 73 + 1);
}

TEST_F(Graph, DefaultFontDrawsItsGlyphsFromTheTopLeftCorner) {
  Start(VGA);
  OutTextXY(10, 20, "A");
  int expected = 0;
  for (int row = 0; row < 8; ++row)
    for (int col = 0; col < 8; ++col) {
      // A glyph row is one byte with its leftmost pixel in the highest bit: column 0 tests 0x80,
      // column 7 tests 0x01.
      const bool on = graph_internal::DefaultFontGlyphs['A'][row] & (0x80 >> col);
      expected += on;
      EXPECT_EQ(GetPixel(10 + col, 20 + row), on ? 15 : 0);
    }
  EXPECT_EQ(LitCount(), expected);
  SetGraphMode(GetMaxMode());
  SetTextStyle(DefaultFont, HorizDir, 3);  // 24x24 cells
  OutTextXY(100, 100, "AAAA");
  // At size 3 a glyph pixel becomes a block of 3x3, nine pixels, and there are four letters.
  EXPECT_EQ(LitCount(), expected * 9 * 4);
  const auto box = LitIn(0, 0, 639, 479);
  EXPECT_GE(box.x1, 100);
  EXPECT_LE(box.x2, 100 + 4 * 24 - 1);
  EXPECT_GE(box.y1, 100);
  EXPECT_LE(box.y2, 100 + 23);
}

TEST_F(Graph, VerticalTextReadsUpwardInTheBoxBelowItsPoint) {
  Start(VGA);
  SetTextStyle(DefaultFont, VertDir, 1);
  MoveTo(50, 60);
  OutText("AB");
  // "A" in the lower cell, its top to the left: glyph row r is column 50 + r,
  // glyph column c is row 60 + 15 - c.
  for (int row = 0; row < 8; ++row)
    for (int col = 0; col < 8; ++col) {
      // The glyph is read as for horizontal text, but placed turned: column 0 goes to row 75 and
      // column 7 up to row 68.
      const bool on = graph_internal::DefaultFontGlyphs['A'][row] & (0x80 >> col);
      EXPECT_EQ(GetPixel(50 + row, 75 - col), on ? 15 : 0);
    }
  const auto box = LitIn(0, 0, 639, 479);
  EXPECT_GE(box.x1, 50);
  EXPECT_LE(box.x2, 57);
  EXPECT_GE(box.y1, 60);
  EXPECT_LE(box.y2, 75);
  LineTo(50, 60);  // vertical text leaves the current position
  EXPECT_EQ(LitIn(50, 60, 50, 60).count, 1);
}

TEST_F(Graph, StrokedFontsLoadScaleAndTurn) {
  Start(VGA);
  SetTextStyle(SansSerifFont, HorizDir, 4);
  EXPECT_EQ(GraphResult(), GrOk);
  OutTextXY(100, 100, "HH");
  const auto normal = LitIn(0, 0, 639, 479);
  EXPECT_GE(normal.y1, 100);
  EXPECT_LE(normal.y1, 101);  // the cap line lies on the point's row
  EXPECT_GE(normal.x1, 100);
  EXPECT_LE(normal.x1, 106);
  const int width = normal.x2 - normal.x1, height = normal.y2 - normal.y1;
  EXPECT_GT(height, 20);  // big enough for titles at 640x480
  SetGraphMode(GetMaxMode());
  SetTextStyle(SansSerifFont, HorizDir, 4);
  SetUserCharSize(1, 2, 1, 3);
  OutTextXY(100, 100, "HH");
  const auto small = LitIn(0, 0, 639, 479);
  // The factors 1/2 and 1/3 apply to width and height separately; the tolerance of 2 leaves room
  // for rounding the strokes to pixels.
  EXPECT_NEAR(small.x2 - small.x1, width / 2.0, 2);
  EXPECT_NEAR(small.y2 - small.y1, height / 3.0, 2);
  // Also clears the small text, which would otherwise be measured together with the turned one.
  SetGraphMode(GetMaxMode());
  SetTextStyle(SansSerifFont, VertDir, 4);
  OutTextXY(100, 100, "HH");
  const auto turned = LitIn(0, 0, 639, 479);
  // Turned text swaps the two sizes: its width is the height measured for the horizontal text, and
  // the other way round.
  EXPECT_NEAR(turned.x2 - turned.x1, height, 1);
  EXPECT_NEAR(turned.y2 - turned.y1, width, 1);
  EXPECT_GE(turned.x1, 100);
  EXPECT_GE(turned.y1, 100);
  SetTextStyle(GothicFont, HorizDir, 4);
  EXPECT_EQ(GraphResult(), GrOk);
  // OutText moves on by the text's width, whatever the font.
  SetGraphMode(GetMaxMode());
  SetTextStyle(GothicFont, HorizDir, 4);
  MoveTo(10, 200);
  OutText("40");
  const int after = LitIn(0, 0, 639, 479).x2;
  OutText("40");
  // If the second "40" were drawn over the first, the right edge would not move.
  EXPECT_GT(LitIn(0, 0, 639, 479).x2, after);
}

struct FontFailure {
  const char* what;
  int code;
  const char* complaint;
};

TEST_F(Graph, AFontFileThatCannotBeUsedFallsBackToTheDefaultFont) {
  const FontFailure cases[] = {
      {"missing", GrFontNotFound, "GOTH.CHR missing"},
      {"foreign", GrInvalidFont, "GOTH.CHR not a file of this graphics library"},
      {"damaged", GrInvalidFont, "GOTH.CHR damaged"},
      {"a driver file", GrInvalidFont, "GOTH.CHR not a file of this graphics library"},
  };
  const std::vector<std::uint8_t> goth = graphtest::ShareFile("GOTH.CHR");
  for (const FontFailure& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string what = c.what;
    files["GOTH.CHR"] = goth;
    if (what == "missing") files.erase("GOTH.CHR");
    if (what == "foreign") files["GOTH.CHR"] = {'P', 'K', 0x08, 0, 'S', 'T', 'R', 'O', 'K', 'E'};
    // Alters a byte in the middle of the file; the beginning stays intact, so the file is still
    // known as one of this library and reported as damaged, not foreign.
    if (what == "damaged") files["GOTH.CHR"] = Damaged(goth, goth.size() / 2);
    if (what == "a driver file") files["GOTH.CHR"] = graphtest::ShareFile("HERC.BGI");
    Start(VGA);
    testing::internal::CaptureStderr();
    SetTextStyle(GothicFont, VertDir, 4);
    EXPECT_EQ(GraphResult(), c.code);
    SetTextStyle(GothicFont, VertDir, 4);  // told once only
    // The repeated call still fails with the same code; only the line on standard error is not
    // repeated.
    EXPECT_EQ(GraphResult(), c.code);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.complaint), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    // The default font, size 1, in the direction asked for; user scaling
    // keeps it at whole pixels, never below one.
    SetUserCharSize(1, 1, 1, 5);
    OutTextXY(0, 0, "AB");
    const auto box = LitIn(0, 0, 639, 479);
    // Two 8x8 cells, one above the other, take the columns 0 to 7 and the rows 0 to 15. The size 4
    // asked for is dropped, and the height factor 1/5 is held at one pixel.
    EXPECT_LE(box.x2, 7);
    EXPECT_LE(box.y2, 15);
    EXPECT_GT(box.count, 10);
    // The next row expects a complaint of its own, so closing and starting again must also end the
    // "told once" state.
    CloseGraph();
  }
}

TEST_F(Graph, SetUserCharSizeIgnoresFactorsBeyondTheScreen) {
  Start(CGA);  // 639 x 199
  SetTextStyle(DefaultFont, HorizDir, 1);
  // One factor out of range drops the whole call: the width factor of 2 is valid but has no effect
  // either, and the letter stays within the columns 0 to 7.
  SetUserCharSize(2, 1, 200, 1);  // multY above GetMaxY: ignored
  OutTextXY(0, 0, "A");
  EXPECT_LE(LitIn(0, 0, 639, 199).x2, 7);
  SetUserCharSize(2, 1, 2, 1);
  OutTextXY(100, 0, "A");
  // Doubled, the cell covers the columns 100 to 115, so lit pixels must appear past 107, where a
  // plain cell ends.
  EXPECT_GT(LitIn(100, 0, 639, 199).x2, 107);
  SetTextStyle(7, HorizDir, 1);
  EXPECT_EQ(GraphResult(), GrInvalidFontNum);
}

TEST_F(Graph, TextIsClippedToTheScreenWhereverItStands) {
  Start(VGA);
  SetTextStyle(SansSerifFont, HorizDir, 10);
  // Adding the text's width or height to such a start goes beyond the largest int, so positions
  // must not be computed in plain int.
  OutTextXY(INT_MAX - 10, INT_MAX - 10, "Wide text far away");
  OutTextXY(-100000, -100000, "Wide text far away");
  OutTextXY(630, 470, "Wide text at the corner");
  SetTextStyle(DefaultFont, VertDir, 10);
  // Starts 50 rows above the screen but is tall enough at size 10 to reach into it, so part of the
  // text must be drawn.
  OutTextXY(600, -50, "ABC");
  EXPECT_GT(LitCount(), 0);  // only what lies on the screen was drawn
}

TEST_F(Graph, OperationsBeforeInitGraphDoNothing) {
  Line(0, 0, 10, 10);
  OutTextXY(0, 0, "x");
  // SetTextStyle and SetGraphMode are checked separately because reading GraphResult resets it:
  // the second code can only come from the second call.
  SetTextStyle(SansSerifFont, HorizDir, 4);
  EXPECT_EQ(GraphResult(), GrNoInitGraph);
  SetGraphMode(0);
  EXPECT_EQ(GraphResult(), GrNoInitGraph);
  EXPECT_EQ(GetMaxX(), 0);
  EXPECT_EQ(Display.starts, 0);
}

}  // namespace
