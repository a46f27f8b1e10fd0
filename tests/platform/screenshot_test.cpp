// SPDX-License-Identifier: GPL-2.0-or-later
// Screenshots written and read back pixel for pixel.
#include "platform/display/screenshot.h"

#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>

#include "tests/support/support.h"

namespace {

using platform::Screen;
using testsupport::Image;

// The pixel bytes run over the whole range 0 to 255 whatever the colour count, so a 16-colour
// screen also holds numbers above 15: x = 3, y = 0 gives 21. Aspect and foreground keep the
// defaults of Screen until a test sets them.
Screen MakeScreen(int width, int height, int colours, bool two_colour) {
  Screen s;
  s.width = width;
  s.height = height;
  s.colours = colours;
  s.two_colour = two_colour;
  // Widened before multiplying, so the product is not computed in int.
  s.pixels.Own().resize(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      s.pixels.Own()[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>((x * 7 + y * 3) % 256);
  return s;
}

// The pixel aspect a PNG's pHYs chunk gives, width : height of a pixel.
bool ReadPixelAspect(const std::string& path, unsigned& across, unsigned& down) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  bool ok = false;
  // libpng reports an error by jumping back here with a nonzero value; the block is then skipped,
  // ok stays false and the cleanup below still runs.
  if (!setjmp(png_jmpbuf(png))) {
    png_init_io(png, f);
    png_read_info(png, info);
    png_uint_32 x = 0, y = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &x, &y, &unit)) {
      // A 5:12 pixel is stored as x = 12, y = 5, hence the exchange. The unit is not looked at, as
      // only the ratio matters.
      across = y;  // a pixel is as wide as 1/x and as tall as 1/y
      down = x;
      ok = true;
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return ok;
}

// The wanted colours come from ScreenRgb, so this checks the file against the screen's own
// mapping; the tests with literal RGB values check the mapping itself. The sizes are asserted
// first because the loops index the image by the screen's dimensions.
void ExpectSamePixels(const Screen& screen, const Image& image) {
  ASSERT_EQ(image.width, screen.width);
  ASSERT_EQ(image.height, screen.height);
  int wrong = 0;
  for (int y = 0; y < screen.height; ++y)
    for (int x = 0; x < screen.width; ++x) {
      const std::uint32_t want =
          platform::ScreenRgb(screen, screen.pixels.View()[static_cast<std::size_t>(y) * screen.width + x]);
      // Each mismatch is counted, but only the first five are printed; the check after the loops
      // gives the total.
      if (image.At(x, y) != want && ++wrong <= 5)
        ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << image.At(x, y) << " not " << want;
    }
  EXPECT_EQ(wrong, 0);
}

// bit_depth is the depth expected in the PNG: 1 for two colours, 4 for 16, 8 for 256.
struct Case {
  const char* name;
  int width, height, colours;
  bool two_colour;
  int bit_depth;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ScreenshotFormat : public testing::TestWithParam<Case> {};

TEST_P(ScreenshotFormat, ReadsBackPixelForPixelPaletteIndexed) {
  const Case& c = GetParam();
  testsupport::TempDir dir;
  Screen screen = MakeScreen(c.width, c.height, c.colours, c.two_colour);
  screen.foreground = 10;
  std::string error;
  ASSERT_TRUE(platform::WriteScreenshot(screen, dir.File("s.png"), error)) << error;
  Image image;
  ASSERT_TRUE(testsupport::ReadPng(dir.File("s.png"), image, &error)) << error;
  EXPECT_TRUE(image.palette);
  EXPECT_EQ(image.bit_depth, c.bit_depth);
  ExpectSamePixels(screen, image);
}

// An owner may lend its pixels instead of copying them: the file is the
// same, byte for byte, at one PNG pixel a screen pixel and at square pixels.
TEST_P(ScreenshotFormat, ALentScreenWritesTheSameFile) {
  const Case& c = GetParam();
  testsupport::TempDir dir;
  Screen owner = MakeScreen(c.width, c.height, c.colours, c.two_colour);
  owner.aspect_x = 5;
  owner.aspect_y = 12;
  Screen lent = owner;
  // The copy keeps the size, colours and aspect, but its own pixels are emptied so that the lent
  // view is what gets written. The owner has to stay alive and unchanged while lent is in use.
  lent.pixels.Own().clear();
  lent.pixels.Lend(owner.pixels.View());
  for (const bool square : {false, true}) {
    Screen owner_square, lent_square;
    std::string error;
    ASSERT_TRUE(platform::WriteScreenshot(square ? platform::AspectScreen(owner, owner_square) : owner,
                                          dir.File("owned.png"), error))
        << error;
    ASSERT_TRUE(platform::WriteScreenshot(square ? platform::AspectScreen(lent, lent_square) : lent,
                                          dir.File("lent.png"), error))
        << error;
    const std::string owned_bytes = testsupport::ReadFile(dir.File("owned.png"));
    // Two empty results would compare equal too, so the size is checked first.
    EXPECT_GT(owned_bytes.size(), 50u);
    EXPECT_EQ(testsupport::ReadFile(dir.File("lent.png")), owned_bytes) << (square ? "square" : "native");
  }
}

// The odd sizes have rows that end inside a byte: 3 pixels of 4 bits make 12 bits, 13 pixels of 1
// bit make 13. The names become part of the test names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Modes, ScreenshotFormat,
                         testing::Values(Case{"vga16", 640, 480, 16, false, 4}, Case{"cga2", 640, 200, 2, true, 1},
                                         Case{"hercules2", 720, 348, 2, true, 1},
                                         Case{"svga256", 1024, 768, 256, false, 8}, Case{"odd16", 3, 5, 16, false, 4},
                                         Case{"odd2", 13, 2, 2, true, 1}),
                         [](const auto& info) { return info.param.name; });

TEST(Screenshot, TwoColourShowsBlackAndTheForegroundOnly) {
  testsupport::TempDir dir;
  Screen s = MakeScreen(4, 1, 2, true);
  // Zero is black; 1, 7 and 255 all come out as the foreground, colour 12.
  s.pixels.Own() = {0, 1, 7, 255};
  s.foreground = 12;
  std::string error;
  ASSERT_TRUE(platform::WriteScreenshot(s, dir.File("s.png"), error)) << error;
  Image image;
  ASSERT_TRUE(testsupport::ReadPng(dir.File("s.png"), image));
  EXPECT_EQ(image.rgb, (std::vector<std::uint32_t>{0x000000, 0xFF5555, 0xFF5555, 0xFF5555}));
}

TEST(Screenshot, SixteenColourNumbersWrap) {
  testsupport::TempDir dir;
  Screen s = MakeScreen(3, 1, 16, false);
  // Taken modulo 16: 17 becomes 1 (blue), 31 and 255 both become 15 (white).
  s.pixels.Own() = {17, 31, 255};
  std::string error;
  ASSERT_TRUE(platform::WriteScreenshot(s, dir.File("s.png"), error)) << error;
  Image image;
  ASSERT_TRUE(testsupport::ReadPng(dir.File("s.png"), image));
  EXPECT_EQ(image.rgb, (std::vector<std::uint32_t>{0x0000AA, 0xFFFFFF, 0xFFFFFF}));
}

TEST(Screenshot, CarriesThePixelAspect) {
  const struct {
    int ax, ay;
    unsigned across, down;
  } cases[] = {{5, 12, 5, 12}, {1, 1, 1, 1}, {10, 24, 5, 12}, {0, 3, 1, 1}};
  // The ratio is stored in lowest terms, 10:24 as 5:12, and one with a zero side, 0:3, as square
  // pixels.
  for (const auto& c : cases) {
    testsupport::TempDir dir;
    Screen s = MakeScreen(8, 8, 16, false);
    s.aspect_x = c.ax;
    s.aspect_y = c.ay;
    std::string error;
    ASSERT_TRUE(platform::WriteScreenshot(s, dir.File("s.png"), error)) << error;
    unsigned across = 0, down = 0;
    ASSERT_TRUE(ReadPixelAspect(dir.File("s.png"), across, down));
    EXPECT_EQ(across, c.across) << c.ax << ":" << c.ay;
    EXPECT_EQ(down, c.down) << c.ax << ":" << c.ay;
  }
}

TEST(Screenshot, ReplacesTheFileWholeAndLeavesNoTemporaryFile) {
  testsupport::TempDir dir;
  std::string error;
  ASSERT_TRUE(platform::WriteScreenshot(MakeScreen(640, 480, 16, false), dir.File("s.png"), error));
  // Differs from the first in size and colour mode, so a leftover of the old file would fail the
  // comparison.
  const Screen second = MakeScreen(40, 20, 2, true);
  ASSERT_TRUE(platform::WriteScreenshot(second, dir.File("s.png"), error));
  Image image;
  ASSERT_TRUE(testsupport::ReadPng(dir.File("s.png"), image));
  ExpectSamePixels(second, image);
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path)) ++files;
  EXPECT_EQ(files, 1);
}

TEST(Screenshot, FailsWithAReasonAndLeavesNothing) {
  testsupport::TempDir dir;
  std::string error;
  EXPECT_FALSE(platform::WriteScreenshot(MakeScreen(8, 8, 16, false), dir.File("missing/s.png"), error));
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;

  Screen short_pixels = MakeScreen(8, 8, 16, false);
  // One short of the 64 pixels that 8 x 8 needs.
  short_pixels.pixels.Own().resize(63);
  Screen no_size = MakeScreen(8, 8, 16, false);
  no_size.width = 0;
  Screen huge = MakeScreen(1, 1, 16, false);
  // A width of 1048576 with a single pixel behind it.
  huge.width = 1 << 20;
  for (const Screen& bad : {short_pixels, no_size, huge}) {
    // Cleared each time, so that the reason left by the previous failure cannot pass for this
    // one's.
    error.clear();
    EXPECT_FALSE(platform::WriteScreenshot(bad, dir.File("s.png"), error));
    EXPECT_FALSE(error.empty());
  }
  // Covers all four failures above: no picture, no temporary file, and no "missing" folder created
  // on the way.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path));
}

}  // namespace
