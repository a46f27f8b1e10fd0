// SPDX-License-Identifier: GPL-2.0-or-later
#include "chartkit/windows.h"

#include <gtest/gtest.h>

#include <functional>

#include "chartkit/errors.h"
#include "chartkit/raster.h"
#include "tests/chartkit/kit_support.h"

namespace {

using namespace chartkit;

// Checks the world and window tables, the transform built from them, the error codes and the
// window fills by calling the kit and reading its global state directly. The fixture owns the
// raster memory and hands it to the kit with the default settings before each test. One table of
// failing calls serves two tests: the first checks that nothing changes, the second what is
// reported when errors halt the program. Defining a world or window only fills a table slot;
// UseWorld and then UseWindow must follow before the conversions use it.
struct WindowsTest : ::testing::Test {
  Raster raster{};
  void SetUp() override { kittest::KitDefaults(raster.data()); }
};

// Doubles are compared exactly on purpose: a failed call must leave the view untouched, so even a
// recomputed value that differs in its last bit counts as a change.
bool SameView(const ViewRecord& a, const ViewRecord& b) {
  return a.world_x1 == b.world_x1 && a.world_x2 == b.world_x2 && a.world_y1 == b.world_y1 && a.world_y2 == b.world_y2 &&
         a.offset_x == b.offset_x && a.offset_y == b.offset_y && a.scale_x == b.scale_x && a.scale_y == b.scale_y &&
         a.first_column == b.first_column && a.last_column == b.last_column && a.first_row == b.first_row &&
         a.last_row == b.last_row;
}

// A field added to WindowRecord must be added here too, or the failure test will not notice a
// change to it.
bool SameWindows(const std::array<WindowRecord, WindowCount>& a, const std::array<WindowRecord, WindowCount>& b) {
  for (int i = 0; i < WindowCount; ++i)
    if (a[i].first_column != b[i].first_column || a[i].first_row != b[i].first_row ||
        a[i].last_column != b[i].last_column || a[i].last_row != b[i].last_row || a[i].caption != b[i].caption ||
        a[i].band_drawn != b[i].band_drawn || a[i].band_at_top != b[i].band_at_top)
      return false;
  return true;
}

struct Failure {
  const char* what;
  std::function<void()> call;
  // The procedure number is shared by related calls: SetWindowArea, ResizeWindow and
  // SetWindowCaption all report 3. Code 2 stands for a number that is out of range or not yet
  // defined, code 3 for bad bounds.
  int procedure, code;
};

// Rows with two mistakes fix the order of the checks: world 5 with an empty area gives 2, so the
// number is tested before the bounds. 257 and -255 both have the low byte 1 and must still fail,
// which shows that the whole number is checked and not just its byte.
const Failure Failures[] = {
    {"SetWorldArea 5 empty", [] { SetWorldArea(5, 0, 0, 0, 0); }, 1, 2},
    {"SetWorldArea 0", [] { SetWorldArea(0, 0, 0, 10, 10); }, 1, 2},
    {"SetWorldArea -1", [] { SetWorldArea(-1, 0, 0, 10, 10); }, 1, 2},
    {"SetWorldArea flat y", [] { SetWorldArea(2, 0, 0, 42, 0); }, 1, 3},
    {"SetWorldArea flat x", [] { SetWorldArea(4, 3, 0, 3, 25); }, 1, 3},
    {"UseWorld 2 after start", [] { UseWorld(2); }, 2, 2},
    {"UseWorld 0", [] { UseWorld(0); }, 2, 2},
    {"UseWorld 5", [] { UseWorld(5); }, 2, 2},
    {"SetWindowArea 17", [] { SetWindowArea(17, 0, 0, 79, 199); }, 3, 2},
    {"SetWindowArea 257", [] { SetWindowArea(257, 0, 0, 79, 199); }, 3, 2},
    {"SetWindowArea -255", [] { SetWindowArea(-255, 0, 0, 79, 199); }, 3, 2},
    {"SetWindowArea 0 bad bounds", [] { SetWindowArea(0, 5, 0, 4, 0); }, 3, 2},
    {"SetWindowArea column 80", [] { SetWindowArea(2, 0, 0, 80, 199); }, 3, 3},
    {"SetWindowArea row 200", [] { SetWindowArea(2, 0, 0, 79, 200); }, 3, 3},
    {"SetWindowArea columns reversed", [] { SetWindowArea(2, 5, 0, 4, 0); }, 3, 3},
    {"SetWindowArea rows reversed", [] { SetWindowArea(2, 0, 10, 0, 9); }, 3, 3},
    {"SetWindowArea column -1", [] { SetWindowArea(2, -1, 0, 79, 199); }, 3, 3},
    {"SetWindowArea row -1", [] { SetWindowArea(2, 0, -1, 79, 199); }, 3, 3},
    {"ResizeWindow 17", [] { ResizeWindow(17, 0, 0, 79, 199); }, 3, 2},
    {"ResizeWindow column 80", [] { ResizeWindow(1, 0, 0, 80, 199); }, 3, 3},
    {"SetWindowCaption 0", [] { SetWindowCaption(0, "x"); }, 3, 2},
    {"SetWindowCaption 17", [] { SetWindowCaption(17, "x"); }, 3, 2},
    {"UseWindow 2 after start", [] { UseWindow(2); }, 4, 2},
    {"UseWindow 0", [] { UseWindow(0); }, 4, 2},
    {"UseWindow 17", [] { UseWindow(17); }, 4, 2},
};

TEST_F(WindowsTest, FailuresChangeNothingAndRecordTheirCode) {
  for (const Failure& f : Failures) {
    // Starts each case afresh, so LastKitError cannot come from the case before.
    kittest::KitDefaults(raster.data());
    // A caption that is not empty makes it visible if a failing call clears it.
    SetWindowCaption(1, "kept");
    const auto worlds = Kit.windows.WorldTable;
    const auto windows = Kit.windows.WindowTable;
    const ViewRecord view = Kit.windows.ActiveView;
    const auto highest_world = Kit.windows.HighestWorld, highest_window = Kit.windows.HighestWindow,
               active = Kit.windows.ActiveWindow;
    f.call();
    EXPECT_EQ(Kit.errors.LastKitError, f.code) << f.what;
    EXPECT_TRUE(SameWindows(windows, Kit.windows.WindowTable)) << f.what;
    EXPECT_TRUE(SameView(view, Kit.windows.ActiveView)) << f.what;
    for (int i = 0; i < WorldCount; ++i) {
      EXPECT_EQ(worlds[i].X1, Kit.windows.WorldTable[i].X1) << f.what;
      EXPECT_EQ(worlds[i].Y2, Kit.windows.WorldTable[i].Y2) << f.what;
    }
    EXPECT_EQ(highest_world, Kit.windows.HighestWorld) << f.what;
    EXPECT_EQ(highest_window, Kit.windows.HighestWindow) << f.what;
    EXPECT_EQ(active, Kit.windows.ActiveWindow) << f.what;
  }
}

TEST_F(WindowsTest, FailuresReportTheirProcedure) {
  for (const Failure& f : Failures) {
    // With ErrorHalt set the error ends the process, so the call runs in a child and its exit code
    // and output are examined here.
    auto result = kittest::RunChild([&] {
      Kit.errors.ErrorHalt = true;
      f.call();
    });
    EXPECT_EQ(result.exit_code, 1) << f.what;
    EXPECT_EQ(result.out,
              "Kestrel Error #" + std::to_string(f.code) + " in procedure #" + std::to_string(f.procedure) + "\r\n")
        << f.what;
  }
}

TEST_F(WindowsTest, WorldsBecomeUsableOnlyUpToTheHighest) {
  // Defining world 4 raises the highest usable number to 4, so worlds 2 and 3 can be selected
  // although nobody set them. They hold the raster's own bounds, 0 to 639 and 0 to 199.
  SetWorldArea(4, 1, 2, 3, 4);
  EXPECT_EQ(Kit.windows.HighestWorld, 4);
  for (std::int16_t n : {2, 3}) {
    UseWorld(n);
    EXPECT_EQ(Kit.errors.LastKitError, -1);
    EXPECT_EQ(Kit.windows.ActiveView.world_x1, 0);
    EXPECT_EQ(Kit.windows.ActiveView.world_y1, 0);
    EXPECT_EQ(Kit.windows.ActiveView.world_x2, 639);
    EXPECT_EQ(Kit.windows.ActiveView.world_y2, 199);
  }
  SetWorldArea(2, 0, 0, 42, 25);
  // Defining a lower world later must not pull the limit back down.
  EXPECT_EQ(Kit.windows.HighestWorld, 4);
}

TEST_F(WindowsTest, CaptionRules) {
  SetWindowCaption(2, "early");  // slot 2 is not defined yet: allowed
  EXPECT_EQ(Kit.errors.LastKitError, -1);
  EXPECT_EQ(Kit.windows.WindowTable[1].caption, "early");
  SetWindowArea(2, 7, 0, 71, 179);
  EXPECT_EQ(Kit.windows.WindowTable[1].caption, "") << "cleared while no error is pending";
  EXPECT_TRUE(Kit.windows.WindowTable[1].band_at_top);
  SetWindowCaption(2, std::string(100, 'c'));
  EXPECT_EQ(Kit.windows.WindowTable[1].caption, std::string(80, 'c'));

  ResizeWindow(2, 0, 0, 10, 10);
  EXPECT_EQ(Kit.windows.WindowTable[1].caption, std::string(80, 'c')) << "ResizeWindow keeps the caption";

  // Set by hand to show that the two are handled apart: a pending error saves the caption from
  // being cleared, but the band mark is reset all the same.
  Kit.windows.WindowTable[1].band_drawn = true;
  UseWindow(9);  // one reported error, silent
  SetWindowArea(2, 7, 0, 71, 179);
  EXPECT_EQ(Kit.windows.WindowTable[1].caption, std::string(80, 'c')) << "kept once an error was reported";
  EXPECT_FALSE(Kit.windows.WindowTable[1].band_drawn);
}

TEST_F(WindowsTest, TransformsOfTheReferenceChart) {
  struct Case {
    std::int16_t c1, r1, c2, r2;
    double x2, y2;
    double scale_x, offset_x, scale_y, offset_y;
  };
  // Byte columns count 8 pixels, so 7 to 71 means pixels 56 to 575 and a width of 519. The scale
  // is that distance divided by the world's extent, and the offset is the first pixel because
  // these worlds start at 0.
  const Case cases[] = {
      {0, 0, 79, 199, 1000, 1000, 639.0 / 1000, 0, 199.0 / 1000, 0},
      {7, 0, 71, 179, 42, 25, 519.0 / 42, 56, 179.0 / 25, 0},
      {7, 10, 71, 179, 42, 25, 519.0 / 42, 56, 169.0 / 25, 10},
  };
  for (const Case& c : cases) {
    SetWindowArea(2, c.c1, c.r1, c.c2, c.r2);
    SetWorldArea(2, 0, 0, c.x2, c.y2);
    UseWorld(2);
    UseWindow(2);
    EXPECT_DOUBLE_EQ(Kit.windows.ActiveView.scale_x, c.scale_x);
    EXPECT_DOUBLE_EQ(Kit.windows.ActiveView.offset_x, c.offset_x);
    EXPECT_DOUBLE_EQ(Kit.windows.ActiveView.scale_y, c.scale_y);
    EXPECT_DOUBLE_EQ(Kit.windows.ActiveView.offset_y, c.offset_y);
    EXPECT_EQ(Kit.windows.ActiveWindow, 2);
    EXPECT_EQ(Kit.windows.ActiveView.first_column, c.c1);
    EXPECT_EQ(Kit.windows.ActiveView.last_row, c.r2);
  }
  // Uses the last case, with the first row at 10: 56 + 7 * 519 / 42 = 142.5 gives 142.
  EXPECT_EQ(WorldToPixelX(7), 142);
  EXPECT_EQ(WorldToPixelY(8), 64);
}

TEST_F(WindowsTest, ConversionsLimitAndTruncate) {
  SetWorldArea(1, 0, 0, 1000, 1000);
  UseWorld(1);
  UseWindow(1);
  // The far edge must come out at exactly 639. As results are truncated, a product only slightly
  // below it would give 638.
  EXPECT_EQ(WorldToPixelX(1000), 639);
  EXPECT_EQ(WorldToPixelY(1000), 199);
  EXPECT_EQ(WorldToPixelX(490), 313);
  EXPECT_EQ(WorldToPixelY(975), 194);

  // A unit transform: the value given is the value mapped to.
  Kit.windows.ActiveView.scale_x = Kit.windows.ActiveView.scale_y = 1;
  Kit.windows.ActiveView.offset_x = Kit.windows.ActiveView.offset_y = 0;
  // The limits are symmetric, so -40000 gives -32767 and never -32768. Fractions are cut toward
  // zero, which turns -1.9 into -1 and not -2.
  const std::pair<double, int> cases[] = {{40000, 32767},   {-40000, -32767}, {32766.5, 32766}, {-32766.5, -32766},
                                          {32767.5, 32767}, {313.9, 313},     {-0.5, 0},        {-1.9, -1},
                                          {1e300, 32767},   {-1e300, -32767}, {32767, 32767},   {-32767.9, -32767}};
  for (auto [t, want] : cases) {
    EXPECT_EQ(WorldToPixelX(t), want) << t;
    EXPECT_EQ(WorldToPixelY(t), want) << t;
  }
}

TEST_F(WindowsTest, OddWindowsAndWorlds) {
  SetWindowArea(3, 0, 0, 0, 0);
  EXPECT_EQ(Kit.errors.LastKitError, -1);
  UseWindow(3);
  // First and last row are the same, so the scale is 0 and each y lands on that row.
  EXPECT_EQ(Kit.windows.ActiveView.scale_y, 0);
  EXPECT_EQ(WorldToPixelY(150), 0);

  // A mirrored world: X1 on the left edge, X2 on the right.
  SetWorldArea(2, 79, 0, 0, 10);
  SetWindowArea(4, 2, 0, 11, 99);
  UseWorld(2);
  UseWindow(4);
  // The scale is (95 - 16) / (0 - 79) = -1, so a growing x moves left: 10 maps to 85 and 20 to 75.
  EXPECT_EQ(WorldToPixelX(79), 16);
  EXPECT_EQ(WorldToPixelX(0), 95);
  EXPECT_GT(WorldToPixelX(10), WorldToPixelX(20));

  // A new world alone leaves the transform as it was.
  const double scale = Kit.windows.ActiveView.scale_x;
  SetWorldArea(3, 0, 0, 5, 5);
  UseWorld(3);
  EXPECT_EQ(Kit.windows.ActiveView.scale_x, scale);
  // World 3 is in use by now, yet 79 still maps to 16, so the conversion must rely on the stored
  // scale and offset and not on the bounds of the current world.
  EXPECT_EQ(WorldToPixelX(79), 16);
  // Redefining the active window does not reselect it.
  SetWindowArea(4, 0, 0, 79, 199);
  EXPECT_EQ(Kit.windows.ActiveView.first_column, 2);
}

TEST_F(WindowsTest, FillWindowByAbsoluteRows) {
  raster.fill(0xFF);
  FillWindowPattern(0);
  // The picture lies in two blocks of 100 rows * 80 bytes = 8000 bytes, the second starting at
  // 8192. The bytes behind each block belong to no row, and the fill must leave them alone.
  for (int i = 0; i < RasterBytes; ++i) ASSERT_EQ(raster[i], (i >= 8000 && i < 8192) || i >= 16192 ? 0xFF : 0) << i;

  // A value that differs from both tile bytes exposes writes outside the window.
  raster.fill(0x33);
  SetWindowArea(2, 3, 5, 10, 20);
  UseWindow(2);
  FillWindowTile({0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55});
  for (int y = 0; y < 200; ++y)
    for (int c = 0; c < 80; ++c) {
      // The window starts on the odd row 5, where 0x55 is expected. A tile counted from the
      // window's top would put 0xAA there.
      const bool inside = y >= 5 && y <= 20 && c >= 3 && c <= 10;
      ASSERT_EQ(raster[RowOffset(static_cast<std::int16_t>(y)) + c], inside ? (y % 2 ? 0x55 : 0xAA) : 0x33)
          << c << "," << y;
    }
  Kit.raster.Ink = 0;
  FillWindowTile({1, 2, 3, 4, 5, 6, 7, 8});
  // Row 13 takes the tile's element 13 mod 8 = 5, which is 6. Counted from the window's first row
  // it would be element 0 and give 1.
  EXPECT_EQ(raster[RowOffset(13) + 4], 6) << "pattern[13 mod 8], whatever the ink";
}

TEST_F(WindowsTest, CaptionFlag) {
  // Switching on first and off afterwards makes the second check see a real change, whatever the
  // flag was at the start.
  CaptionsOn();
  EXPECT_TRUE(Kit.windows.Captions);
  CaptionsOff();
  EXPECT_FALSE(Kit.windows.Captions);
}

}  // namespace
