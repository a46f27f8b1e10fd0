// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal's reduction keeps every stroke: against a model of the rule
// computed another way, and by looking for each pixel of ink in the picture.
#include "platform/display/scale/strokes.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/strokes_model.h"

namespace {

using display_scale::KeepStrokes;

// A frame of one background with one-pixel lines and dots of a few inks.
std::vector<std::uint8_t> Strokes(int width, int height, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> frame(static_cast<std::size_t>(width) * height, 1);
  for (int line = 0; line < 12; ++line) {
    const std::uint8_t ink = static_cast<std::uint8_t>(2 + random() % 3);
    const bool across = random() % 2;
    const int at = static_cast<int>(random() % (across ? height : width));
    for (int i = 0; i < (across ? width : height); ++i)
      if (random() % 4)
        frame[across ? static_cast<std::size_t>(at) * width + i : static_cast<std::size_t>(i) * width + at] = ink;
  }
  for (int dot = 0; dot < 40; ++dot) frame[random() % frame.size()] = static_cast<std::uint8_t>(random() % 5);
  return frame;
}

testsupport::Image AsImage(const std::vector<std::uint8_t>& pixels, int width, int height) {
  testsupport::Image image;
  image.width = width;
  image.height = height;
  image.rgb.assign(pixels.begin(), pixels.end());
  return image;
}

TEST(KeepStrokes, TheRuleAndNoStrokeLost) {
  const struct {
    int width, height, to_w, to_h;
  } cases[] = {
      {640, 480, 392, 294},  // 80x24 xterm (x0.61)
      {640, 480, 582, 436},  // mlterm (x0.91)
      {640, 200, 392, 294},  // tall pixels: rows repeated, columns reduced
      {640, 480, 320, 240},  // half
      {640, 480, 640, 480},  // the same size: a copy
      {97, 61, 13, 7},       // far smaller, no whole factor
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " to " + std::to_string(c.to_w) + "x" +
                 std::to_string(c.to_h));
    const std::vector<std::uint8_t> frame = Strokes(c.width, c.height, static_cast<unsigned>(c.to_w));
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(c.to_w) * c.to_h, 0xee);
    std::vector<int> spans;
    KeepStrokes(frame.data(), c.width, c.height, picture.data(), c.to_w, c.to_h, spans);
    const testsupport::Image want = KeepStrokesModel(AsImage(frame, c.width, c.height), c.to_w, c.to_h);
    int wrong = 0;
    for (std::size_t i = 0; i < picture.size(); ++i)
      if (picture[i] != want.rgb[i] && ++wrong <= 5)
        ADD_FAILURE() << "picture pixel " << i % c.to_w << "," << i / c.to_w;
    EXPECT_EQ(wrong, 0);
    // Every pixel of ink lies under a picture pixel that shows ink.
    const std::uint8_t background = 1;  // of these frames, everywhere
    int lost = 0;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        if (frame[static_cast<std::size_t>(y) * c.width + x] == background) continue;
        bool shown = false;
        for (int py = 0; py < c.to_h && !shown; ++py) {
          if (!testsupport::Under(y, py, c.height, c.to_h)) continue;
          for (int px = 0; px < c.to_w && !shown; ++px)
            shown = testsupport::Under(x, px, c.width, c.to_w) &&
                    picture[static_cast<std::size_t>(py) * c.to_w + px] != background;
        }
        if (!shown && ++lost <= 5) ADD_FAILURE() << "ink at " << x << "," << y << " lost";
      }
    EXPECT_EQ(lost, 0);
  }
}

// Dark text on a light bar keeps its strokes as light text on a dark
// ground does: a line of the ground's colour inside a bar survives.
TEST(KeepStrokes, StrokesInABarOfInk) {
  std::vector<std::uint8_t> frame(640 * 480, 0);
  for (int y = 10; y < 30; ++y)
    for (int x = 0; x < 640; ++x) frame[static_cast<std::size_t>(y) * 640 + x] = 10;  // a bar
  for (int x = 100; x < 300; ++x) frame[20 * 640 + x] = 0;                            // text in it
  std::vector<std::uint8_t> picture(392 * 294);
  std::vector<int> spans;
  KeepStrokes(frame.data(), 640, 480, picture.data(), 392, 294, spans);
  const int row = 20 * 294 / 480;
  int dark = 0;
  for (int x = 0; x < 392; ++x) dark += picture[static_cast<std::size_t>(row) * 392 + x] == 0;
  EXPECT_GE(dark, 200 * 392 / 640 - 1) << "the line inside the bar";
}

// A one-pixel line in every position survives, and stays one pixel thick.
TEST(KeepStrokes, AThinLineAnywhereShows) {
  for (int at = 0; at < 640; ++at) {
    std::vector<std::uint8_t> frame(640 * 4, 0);
    for (int y = 0; y < 4; ++y) frame[static_cast<std::size_t>(y) * 640 + at] = 7;
    std::vector<std::uint8_t> picture(392 * 4);
    std::vector<int> spans;
    KeepStrokes(frame.data(), 640, 4, picture.data(), 392, 4, spans);
    int lit = 0;
    for (int x = 0; x < 392; ++x) lit += picture[x] == 7;
    EXPECT_EQ(lit, 1) << "line at " << at;
  }
}

}  // namespace
