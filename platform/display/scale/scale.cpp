// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/display/scale/scale.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace display_scale {
namespace {

// Nearest neighbour: the frame pixel under the picture pixel's centre.
void Nearest(int from, int to, AxisTaps& out) {
  for (int o = 0; o < to; ++o) {
    out.first.push_back(static_cast<int>(out.taps.size()));
    const long long source = (2LL * o + 1) * from / (2LL * to);
    out.taps.push_back({static_cast<int>(std::min<long long>(source, from - 1)), WeightOne});
  }
}

// Any factor that is not whole: the average of the frame pixels the
// picture pixel covers, each by the part of it covered. Up, a picture pixel
// covers at most two frame pixels, so only the one at an edge between two
// is blended, and every frame pixel makes exactly to / from picture pixels
// in all (a one-pixel line is equally thick wherever it lies). Down, no
// frame pixel is skipped (in units of 1/to of a frame pixel: picture pixel
// o covers [o * from, (o + 1) * from), frame pixel j covers [j * to, (j + 1) * to)).
void Average(int from, int to, AxisTaps& out) {
  for (int o = 0; o < to; ++o) {
    const int start = static_cast<int>(out.taps.size());
    out.first.push_back(start);
    const long long lo = static_cast<long long>(o) * from, hi = lo + from;
    int total = 0, largest = start;
    for (long long j = lo / to; j * to < hi && j < from; ++j) {
      const long long cover = std::min(hi, (j + 1) * to) - std::max(lo, j * to);
      const int weight = static_cast<int>((cover * WeightOne + from / 2) / from);
      out.taps.push_back({static_cast<int>(j), weight});
      total += weight;
      if (weight > out.taps[static_cast<std::size_t>(largest)].weight) largest = static_cast<int>(out.taps.size()) - 1;
    }
    out.taps[static_cast<std::size_t>(largest)].weight += WeightOne - total;  // rounding: the sum is exact
  }
}

std::uint32_t Blend(const std::uint32_t* pixels, std::ptrdiff_t stride, const Tap* tap, const Tap* end) {
  if (end - tap == 1) return pixels[tap->source * stride];
  int r = WeightOne / 2, g = WeightOne / 2, b = WeightOne / 2;
  for (; tap != end; ++tap) {
    const std::uint32_t p = pixels[tap->source * stride];
    r += static_cast<int>(p >> 16 & 0xFF) * tap->weight;
    g += static_cast<int>(p >> 8 & 0xFF) * tap->weight;
    b += static_cast<int>(p & 0xFF) * tap->weight;
  }
  return static_cast<std::uint32_t>((r / WeightOne) << 16 | (g / WeightOne) << 8 | (b / WeightOne));
}

// integer: the whole factors kx, ky (kx * width and ky * height within the
// area) whose picture is nearest the shape's proportions, compared as
// ratios (1.2 times too wide is as near as 1.2 times too narrow); of two
// as near, the larger. For each kx only the two ky around the ideal one
// (or the largest that fits) can be nearest.
void WholeFactors(int width, int height, int shape_w, int shape_h, int area_w, int area_h, Placement& p) {
  const double want = static_cast<double>(shape_w) / shape_h;
  const int most_x = area_w / width, most_y = area_h / height;
  double best = -1;
  long long best_area = 0;
  for (int kx = 1; kx <= most_x; ++kx) {
    const int ideal = static_cast<int>(static_cast<double>(kx) * width / want / height);
    for (int ky = std::clamp(ideal, 1, most_y); ky <= std::clamp(ideal + 1, 1, most_y); ++ky) {
      const double off =
          std::abs(std::log(static_cast<double>(kx) * width / (static_cast<double>(ky) * height) / want));
      const long long area = static_cast<long long>(kx) * ky;
      if (best < 0 || off < best - 1e-9 || (off < best + 1e-9 && area > best_area)) {
        best = off;
        best_area = area;
        p.width = kx * width;
        p.height = ky * height;
      }
    }
  }
}

}  // namespace

ScaleMode ParseScaleMode(const char* value) {
  if (value && std::strcmp(value, "nearest") == 0) return ScaleNearest;
  if (value && std::strcmp(value, "integer") == 0) return ScaleInteger;
  return ScaleSharp;
}

void ShapeOf(int width, int height, int aspect_x, int aspect_y, int& shape_w, int& shape_h) {
  if (aspect_x <= 0 || aspect_y <= 0) aspect_x = aspect_y = 1;
  shape_w = width;
  shape_h = height;
  if (aspect_y > aspect_x) shape_h = static_cast<int>(std::lround(static_cast<double>(height) * aspect_y / aspect_x));
  else shape_w = static_cast<int>(std::lround(static_cast<double>(width) * aspect_x / aspect_y));
}

Placement Place(int width, int height, int shape_w, int shape_h, int area_w, int area_h, ScaleMode mode) {
  Placement p;
  if (width <= 0 || height <= 0 || shape_w <= 0 || shape_h <= 0 || area_w <= 0 || area_h <= 0) return p;
  // The largest picture of the shape's proportions: whole numbers kept
  // exact, so that 1280x960 holds 640x480 at exactly 2.
  if (static_cast<long long>(area_w) * shape_h <= static_cast<long long>(area_h) * shape_w) {
    p.width = area_w;
    p.height = static_cast<int>((static_cast<long long>(area_w) * shape_h + shape_w / 2) / shape_w);
  } else {
    p.height = area_h;
    p.width = static_cast<int>((static_cast<long long>(area_h) * shape_w + shape_h / 2) / shape_h);
  }
  p.width = std::clamp(p.width, 1, area_w);
  p.height = std::clamp(p.height, 1, area_h);
  if (mode == ScaleInteger && area_w >= width && area_h >= height)
    WholeFactors(width, height, shape_w, shape_h, area_w, area_h, p);
  p.x = (area_w - p.width) / 2;
  p.y = (area_h - p.height) / 2;
  return p;
}

void AxisWeights(int from, int to, ScaleMode mode, AxisTaps& out) {
  out.first.clear();
  out.taps.clear();
  if (from <= 0 || to <= 0) return;
  if (mode == ScaleNearest || to % from == 0) Nearest(from, to, out);
  else Average(from, to, out);
  out.first.push_back(static_cast<int>(out.taps.size()));
}

void ScalePicture(const std::uint32_t* frame, int width, int height, std::uint32_t* picture, int to_w, int to_h,
                  ScaleMode mode, std::vector<std::uint32_t>& rows, std::ptrdiff_t stride) {
  if (stride <= 0) stride = to_w;
  AxisTaps across, down;
  AxisWeights(width, to_w, mode, across);
  AxisWeights(height, to_h, mode, down);
  // Each picture row one frame row (a whole factor down, or nearest): the
  // row is made across once, straight into the picture, and copied for the
  // rows after it that repeat it.
  if (static_cast<int>(down.taps.size()) == to_h) {
    int made = -1;  // the frame row the picture row before holds
    for (int y = 0; y < to_h; ++y) {
      std::uint32_t* out = picture + static_cast<std::ptrdiff_t>(y) * stride;
      const int source = down.taps[static_cast<std::size_t>(y)].source;
      if (source == made) {
        std::memcpy(out, out - stride, sizeof(std::uint32_t) * static_cast<std::size_t>(to_w));
        continue;
      }
      const std::uint32_t* in = frame + static_cast<std::ptrdiff_t>(source) * width;
      for (int x = 0; x < to_w; ++x)
        out[x] = Blend(in, 1, &across.taps[static_cast<std::size_t>(across.first[x])],
                       across.taps.data() + across.first[x + 1]);
      made = source;
    }
    return;
  }
  // Across first, every frame row once; then down, from those rows.
  rows.resize(static_cast<std::size_t>(to_w) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    const std::uint32_t* in = frame + static_cast<std::ptrdiff_t>(y) * width;
    std::uint32_t* out = rows.data() + static_cast<std::ptrdiff_t>(y) * to_w;
    for (int x = 0; x < to_w; ++x)
      out[x] = Blend(in, 1, &across.taps[static_cast<std::size_t>(across.first[x])],
                     across.taps.data() + across.first[x + 1]);
  }
  for (int y = 0; y < to_h; ++y) {
    const Tap* tap = &down.taps[static_cast<std::size_t>(down.first[y])];
    const Tap* end = down.taps.data() + down.first[y + 1];
    std::uint32_t* out = picture + static_cast<std::ptrdiff_t>(y) * stride;
    if (end - tap == 1) {
      std::memcpy(out, rows.data() + static_cast<std::ptrdiff_t>(tap->source) * to_w, sizeof(std::uint32_t) * to_w);
      continue;
    }
    for (int x = 0; x < to_w; ++x) out[x] = Blend(rows.data() + x, to_w, tap, end);
  }
}

}  // namespace display_scale
