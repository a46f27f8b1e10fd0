// SPDX-License-Identifier: GPL-2.0-or-later
// The window's scaling rule: where the picture goes, how thick each frame
// pixel comes out, and the picture against a model of the rule computed
// here in floating point.
#include "platform/display/scale/scale.h"

#include <gtest/gtest.h>

#include "tests/platform/sharp_model.h"

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

namespace {

using namespace display_scale;

TEST(WindowScale, ThePictureKeepsTheShapeAndFillsTheArea) {
  const struct {
    int width, height, shape_w, shape_h, area_w, area_h;
    ScaleMode mode;
    Placement want;
  } cases[] = {
      {640, 480, 640, 480, 1280, 960, ScaleSharp, {0, 0, 1280, 960}},
      {640, 200, 640, 480, 1280, 960, ScaleSharp, {0, 0, 1280, 960}},
      {640, 200, 640, 480, 1000, 700, ScaleSharp, {33, 0, 933, 700}},
      {640, 200, 640, 480, 300, 200, ScaleSharp, {16, 0, 267, 200}},
      {640, 200, 640, 480, 1920, 1080, ScaleNearest, {240, 0, 1440, 1080}},
      // integer: whole factors of the frame's own pixels, black borders
      {640, 200, 640, 480, 1280, 960, ScaleInteger, {0, 80, 1280, 800}},
      {640, 200, 640, 480, 1920, 1080, ScaleInteger, {320, 40, 1280, 1000}},
      {640, 200, 640, 480, 1100, 960, ScaleInteger, {230, 280, 640, 400}},
      {640, 480, 640, 480, 1000, 700, ScaleInteger, {180, 110, 640, 480}},
      {640, 480, 640, 480, 300, 200, ScaleInteger, {16, 0, 267, 200}},  // below 1: as sharp
      {1, 1, 1, 1, 1, 1, ScaleSharp, {0, 0, 1, 1}},
  };
  for (const auto& c : cases) {
    const Placement p = Place(c.width, c.height, c.shape_w, c.shape_h, c.area_w, c.area_h, c.mode);
    EXPECT_EQ((std::vector<int>{p.x, p.y, p.width, p.height}),
              (std::vector<int>{c.want.x, c.want.y, c.want.width, c.want.height}))
        << c.width << "x" << c.height << " in " << c.area_w << "x" << c.area_h << " mode " << c.mode;
  }
}

// integer against a model of its rule: every pair of whole factors that
// fits tried, none nearer the shape's proportions than the one chosen, and
// none as near and larger; the picture is whole factors of the frame.
TEST(WindowScale, IntegerKeepsTheShapeAsNearAsWholeFactorsAllow) {
  const struct {
    int width, height, shape_w, shape_h;
  } screens[] = {{640, 200, 640, 480}, {640, 480, 640, 480}, {320, 200, 384, 200}, {720, 348, 720, 540}};
  for (const auto& s : screens)
    for (int area_w = 640; area_w <= 3840; area_w += 97)
      for (int area_h = 400; area_h <= 2160; area_h += 89) {
        if (area_w < s.width || area_h < s.height) continue;  // as sharp: the placement test has it
        const Placement p = Place(s.width, s.height, s.shape_w, s.shape_h, area_w, area_h, ScaleInteger);
        const std::string what = std::to_string(s.width) + "x" + std::to_string(s.height) + " in " +
                                 std::to_string(area_w) + "x" + std::to_string(area_h);
        ASSERT_EQ(p.width % s.width, 0) << what;
        ASSERT_EQ(p.height % s.height, 0) << what;
        ASSERT_LE(p.width, area_w) << what;
        ASSERT_LE(p.height, area_h) << what;
        const double want = static_cast<double>(s.shape_w) / s.shape_h;
        auto off = [&](double w, double h) { return std::abs(std::log(w / h / want)); };
        const double chosen = off(p.width, p.height);
        for (int kx = 1; kx * s.width <= area_w; ++kx)
          for (int ky = 1; ky * s.height <= area_h; ++ky) {
            const double o = off(kx * s.width, ky * s.height);
            ASSERT_GE(o, chosen - 1e-9) << what << ": " << kx << "x" << ky << " is nearer";
            if (o < chosen + 1e-9) {
              ASSERT_LE(static_cast<long long>(kx) * s.width * ky * s.height,
                        static_cast<long long>(p.width) * p.height)
                  << what << ": " << kx << "x" << ky << " is as near and larger";
            }
          }
      }
}

TEST(WindowScale, ShapesApplyThePixelAspect) {
  int w = 0, h = 0;
  ShapeOf(640, 200, 5, 12, w, h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  ShapeOf(320, 200, 6, 5, w, h);
  EXPECT_EQ(w, 384);
  EXPECT_EQ(h, 200);
  ShapeOf(640, 480, 0, 0, w, h);  // no sane aspect: square
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
}

TEST(WindowScale, TheSettingNamesTheMode) {
  EXPECT_EQ(ParseScaleMode(nullptr), ScaleSharp);
  EXPECT_EQ(ParseScaleMode("sharp"), ScaleSharp);
  EXPECT_EQ(ParseScaleMode("nearest"), ScaleNearest);
  EXPECT_EQ(ParseScaleMode("integer"), ScaleInteger);
  EXPECT_EQ(ParseScaleMode("bilinear"), ScaleSharp);
}

// How much of the picture each frame pixel makes, in picture pixels.
std::vector<double> Thickness(int from, int to, ScaleMode mode) {
  AxisTaps axis;
  AxisWeights(from, to, mode, axis);
  std::vector<double> out(static_cast<std::size_t>(from), 0);
  EXPECT_EQ(axis.first.size(), static_cast<std::size_t>(to) + 1);
  for (int o = 0; o < to; ++o) {
    int sum = 0;
    for (int t = axis.first[o]; t < axis.first[o + 1]; ++t) {
      const Tap& tap = axis.taps[static_cast<std::size_t>(t)];
      EXPECT_GE(tap.source, 0);
      EXPECT_LT(tap.source, from);
      EXPECT_GT(tap.weight, 0);
      sum += tap.weight;
      out[static_cast<std::size_t>(tap.source)] += static_cast<double>(tap.weight) / WeightOne;
    }
    EXPECT_EQ(sum, WeightOne) << from << " to " << to << ", picture pixel " << o;
  }
  return out;
}

// The largest difference of a frame pixel's thickness from to / from,
// leaving out the first and last (the edge of the picture takes from them).
double WorstThickness(int from, int to, ScaleMode mode) {
  const auto thick = Thickness(from, to, mode);
  double worst = 0;
  for (int j = 1; j + 1 < from; ++j)
    worst = std::max(worst, std::abs(thick[static_cast<std::size_t>(j)] - static_cast<double>(to) / from));
  return worst;
}

TEST(WindowScale, EveryFramePixelIsEquallyThick) {
  // Every factor, whole or not, above 1 or below: to / from picture pixels,
  // well within a tenth of one (1.25 and 1.6 included, where a linear
  // filter made lines 1.0 to 1.4 rows thick), where nearest neighbour alone
  // gives rows of 2 and 3 for 2.4.
  const struct {
    int from, to;
    double within;
  } cases[] = {{200, 400, 0.001},  {640, 1280, 0.001}, {200, 200, 0.001}, {640, 267, 0.001}, {480, 200, 0.001},
               {200, 83, 0.001},   {200, 960, 0.001},  {200, 700, 0.001}, {200, 480, 0.001}, {640, 933, 0.001},
               {640, 1000, 0.001}, {480, 700, 0.001},  {640, 800, 0.001}, {480, 600, 0.001}, {480, 768, 0.001}};
  for (const auto& c : cases) EXPECT_LE(WorstThickness(c.from, c.to, ScaleSharp), c.within) << c.from << " to " << c.to;
  EXPECT_GE(WorstThickness(200, 480, ScaleNearest), 0.5);
  const auto uneven = Thickness(200, 480, ScaleNearest);
  EXPECT_EQ(*std::min_element(uneven.begin(), uneven.end()), 2);
  EXPECT_EQ(*std::max_element(uneven.begin(), uneven.end()), 3);
}

TEST(WindowScale, UpscalingBlendsOnlyNeighboursAtTheirEdge) {
  for (const int to : {480, 700, 933, 1000}) {
    AxisTaps axis;
    AxisWeights(200, to, ScaleSharp, axis);
    int blended = 0;
    for (int o = 0; o < to; ++o) {
      const int n = axis.first[o + 1] - axis.first[o];
      ASSERT_LE(n, 2) << to;
      if (n == 2) {
        ++blended;
        EXPECT_EQ(axis.taps[static_cast<std::size_t>(axis.first[o]) + 1].source,
                  axis.taps[static_cast<std::size_t>(axis.first[o])].source + 1);
      }
    }
    EXPECT_LT(blended, 200) << "at most one blended pixel between two frame pixels, at " << to;
  }
}

TEST(WindowScale, ThePictureIsTheModelsAtEachSize) {
  // A small frame of random colours and one-pixel lines; the picture at
  // factors whole, not whole and below 1, every pixel against the model.
  constexpr int W = 32, H = 10;
  std::vector<std::uint32_t> frame(W * H);
  std::mt19937 random(14);
  for (auto& p : frame) p = random() & 0xFFFFFF;
  const struct {
    int to_w, to_h;
    ScaleMode mode;
  } cases[] = {{64, 20, ScaleSharp}, {64, 24, ScaleSharp},   {47, 35, ScaleSharp},  {13, 10, ScaleSharp},
               {50, 7, ScaleSharp},  {47, 35, ScaleNearest}, {64, 40, ScaleInteger}};
  for (const auto& c : cases) {
    std::vector<std::uint32_t> picture(static_cast<std::size_t>(c.to_w * c.to_h) + 2, 0xABCDEF);  // guards
    std::vector<std::uint32_t> rows;
    ScalePicture(frame.data(), W, H, picture.data() + 1, c.to_w, c.to_h, c.mode, rows);
    EXPECT_EQ(picture.front(), 0xABCDEFu);
    EXPECT_EQ(picture.back(), 0xABCDEFu);
    const bool exact = c.to_w % W == 0 && c.to_h % H == 0;
    const auto model = sharp_model::Picture(frame, W, H, c.to_w, c.to_h, static_cast<sharp_model::Mode>(c.mode));
    int worst = 0;
    for (int y = 0; y < c.to_h; ++y)
      for (int x = 0; x < c.to_w; ++x) {
        const std::uint32_t got = picture[static_cast<std::size_t>(y * c.to_w + x) + 1];
        const std::uint32_t want = model[static_cast<std::size_t>(y * c.to_w + x)];
        const int d = sharp_model::Distance(got, want);
        if (d > (exact ? 0 : 2) && worst <= (exact ? 0 : 2))
          ADD_FAILURE() << c.to_w << "x" << c.to_h << " mode " << c.mode << ": first differing pixel " << x << "," << y
                        << ": " << std::hex << got << " not " << want;
        worst = std::max(worst, d);
      }
  }
}

// Into a wider buffer (a window's surface): rows `stride` apart, the
// pixels between them untouched, the picture the same as a packed one.
TEST(WindowScale, RowsGoStrideApart) {
  constexpr int W = 32, H = 10, Stride = 101;
  std::vector<std::uint32_t> frame(W * H);
  std::mt19937 random(22);
  for (auto& p : frame) p = random() & 0xFFFFFF;
  for (const ScaleMode mode : {ScaleSharp, ScaleNearest, ScaleInteger})
    for (const auto& size : {std::pair{64, 20}, std::pair{47, 35}, std::pair{13, 10}}) {
      const auto [to_w, to_h] = size;
      std::vector<std::uint32_t> packed(static_cast<std::size_t>(to_w * to_h)), rows;
      std::vector<std::uint32_t> wide(static_cast<std::size_t>(Stride * to_h), 0xABCDEF);
      ScalePicture(frame.data(), W, H, packed.data(), to_w, to_h, mode, rows);
      ScalePicture(frame.data(), W, H, wide.data(), to_w, to_h, mode, rows, Stride);
      for (int y = 0; y < to_h; ++y)
        for (int x = 0; x < Stride; ++x) {
          const std::uint32_t got = wide[static_cast<std::size_t>(y * Stride + x)];
          if (x < to_w) ASSERT_EQ(got, packed[static_cast<std::size_t>(y * to_w + x)]) << to_w << "x" << to_h;
          else ASSERT_EQ(got, 0xABCDEFu) << "between rows at " << x << "," << y;
        }
    }
}

TEST(WindowScale, BelowNativeSizeNoLineDisappears) {
  // A lone lit row and column in a dark frame: each still lights the
  // picture, however small, where plain sampling would skip them.
  constexpr int W = 640, H = 200;
  for (const int line : {0, 1, 101, 199}) {
    std::vector<std::uint32_t> frame(W * H, 0);
    for (int x = 0; x < W; ++x) frame[static_cast<std::size_t>(line) * W + x] = 0xFFFFFF;
    for (int y = 0; y < H; ++y) frame[static_cast<std::size_t>(y) * W + line * 3] = 0xFFFFFF;
    const int sizes[][2] = {{267, 200}, {267, 83}, {100, 40}};
    for (const auto& s : sizes) {
      std::vector<std::uint32_t> picture(static_cast<std::size_t>(s[0] * s[1])), rows;
      ScalePicture(frame.data(), W, H, picture.data(), s[0], s[1], ScaleSharp, rows);
      const int row = line * s[1] / H, column = line * 3 * s[0] / W;
      EXPECT_NE(picture[static_cast<std::size_t>(row * s[0] + s[0] / 2)], 0u) << "row " << line << " at " << s[0];
      EXPECT_NE(picture[static_cast<std::size_t>((s[1] / 2) * s[0] + column)], 0u)
          << "column " << line * 3 << " at " << s[0] << "x" << s[1];
    }
  }
}

}  // namespace
