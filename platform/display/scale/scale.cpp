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

// Up by a factor that is not whole: nearest neighbour to k = the next whole
// factor (k * from pixels), then linear filtering from there to `to`. The
// sample point of picture pixel o in the k-times picture is
// (o + 1/2) * k * from / to - 1/2, kept as a fraction of whole numbers.
void SharpUp(int from, int to, AxisTaps& out) {
  const long long k = (to + from - 1) / from;
  const long long big = k * from;
  for (int o = 0; o < to; ++o) {
    out.first.push_back(static_cast<int>(out.taps.size()));
    const long long num = (2LL * o + 1) * big - to, den = 2LL * to;  // num >= 0 since big >= to
    const long long i0 = num / den;
    const long long i1 = std::min(i0 + 1, big - 1);
    const int w1 = static_cast<int>((num - i0 * den) * WeightOne / den);
    const int s0 = static_cast<int>(i0 / k), s1 = static_cast<int>(i1 / k);
    if (s0 == s1 || w1 == 0) {
      out.taps.push_back({s0, WeightOne});
    } else {
      out.taps.push_back({s0, WeightOne - w1});
      out.taps.push_back({s1, w1});
    }
  }
}

// Down: the average of the frame pixels the picture pixel covers, each by
// the part of it covered (in units of 1/to of a frame pixel: picture pixel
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
  if (mode == ScaleInteger) {
    if (p.width >= width) p.width = p.width / width * width;
    if (p.height >= height) p.height = p.height / height * height;
  }
  p.x = (area_w - p.width) / 2;
  p.y = (area_h - p.height) / 2;
  return p;
}

void AxisWeights(int from, int to, ScaleMode mode, AxisTaps& out) {
  out.first.clear();
  out.taps.clear();
  if (from <= 0 || to <= 0) return;
  if (mode == ScaleNearest || to % from == 0) Nearest(from, to, out);
  else if (to > from) SharpUp(from, to, out);
  else Average(from, to, out);
  out.first.push_back(static_cast<int>(out.taps.size()));
}

void ScalePicture(const std::uint32_t* frame, int width, int height, std::uint32_t* picture, int to_w, int to_h,
                  ScaleMode mode, std::vector<std::uint32_t>& rows) {
  AxisTaps across, down;
  AxisWeights(width, to_w, mode, across);
  AxisWeights(height, to_h, mode, down);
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
    std::uint32_t* out = picture + static_cast<std::ptrdiff_t>(y) * to_w;
    if (end - tap == 1) {
      std::memcpy(out, rows.data() + static_cast<std::ptrdiff_t>(tap->source) * to_w, sizeof(std::uint32_t) * to_w);
      continue;
    }
    for (int x = 0; x < to_w; ++x) out[x] = Blend(rows.data() + x, to_w, tap, end);
  }
}

}  // namespace display_scale
