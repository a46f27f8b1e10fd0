// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/display/scale/strokes.h"

#include <algorithm>
#include <cstddef>

namespace display_scale {
namespace {

// Colours met in a block, in the order met, with their counts.
struct Tally {
  int count[256] = {};
  std::uint8_t order[256] = {};
  int kinds = 0;

  void Add(std::uint8_t colour) {
    if (count[colour]++ == 0) order[kinds++] = colour;
  }
  // The colour covering most, ties to the first met; `skip` counts for none.
  int Most(int skip) const {
    int best = -1;
    for (int i = 0; i < kinds; ++i) {
      const int c = order[i];
      if (c != skip && (best < 0 || count[c] > count[best])) best = c;
    }
    return best;
  }
  void Clear() {
    for (int i = 0; i < kinds; ++i) count[order[i]] = 0;
    kinds = 0;
  }
};

// The frame pixels picture pixel i of `to` covers along an axis of `from`:
// spans[2i] to spans[2i+1], end excluded. Smaller, the spans part the axis:
// frame pixel s belongs to picture pixel floor(s * to / from) alone.
void AxisSpans(int from, int to, int* spans) {
  for (int i = 0; i < to; ++i) {
    const long long f = from, t = to;
    if (to >= from) {
      const int centre = static_cast<int>((2 * i + 1) * f / (2 * t));
      spans[2 * i] = centre;
      spans[2 * i + 1] = centre + 1;
    } else {
      spans[2 * i] = static_cast<int>((i * f + t - 1) / t);
      spans[2 * i + 1] = static_cast<int>(((i + 1) * f + t - 1) / t);
    }
  }
}

// The most frequent colour of the frame pixels in columns [x0, x1) of rows
// [y0, y1), ties to the first met row by row.
int MostIn(const std::uint8_t* frame, int width, int x0, int x1, int y0, int y1, Tally& tally, int skip) {
  for (int sy = y0; sy < y1; ++sy) {
    const std::uint8_t* row = frame + static_cast<std::size_t>(sy) * width;
    for (int sx = x0; sx < x1; ++sx) tally.Add(row[sx]);
  }
  const int most = tally.Most(skip);
  tally.Clear();
  return most;
}

}  // namespace

void KeepStrokes(const std::uint8_t* frame, int width, int height, std::uint8_t* picture, int to_w, int to_h,
                 std::vector<int>& spans) {
  if (width <= 0 || height <= 0 || to_w <= 0 || to_h <= 0) return;
  spans.resize(2 * (static_cast<std::size_t>(to_w) + static_cast<std::size_t>(to_h)));
  int* across = spans.data();
  int* down = across + 2 * to_w;
  AxisSpans(width, to_w, across);
  AxisSpans(height, to_h, down);
  Tally tally;
  for (int y = 0; y < to_h; ++y) {
    std::uint8_t* out = picture + static_cast<std::size_t>(y) * to_w;
    const int top = down[2 * std::max(y - LocalReach, 0)];
    const int bottom = down[2 * std::min(y + LocalReach, to_h - 1) + 1];
    for (int x = 0; x < to_w; ++x) {
      const int left = across[2 * std::max(x - LocalReach, 0)];
      const int right = across[2 * std::min(x + LocalReach, to_w - 1) + 1];
      const int background = MostIn(frame, width, left, right, top, bottom, tally, -1);
      const int ink =
          MostIn(frame, width, across[2 * x], across[2 * x + 1], down[2 * y], down[2 * y + 1], tally, background);
      out[x] = static_cast<std::uint8_t>(ink < 0 ? background : ink);
    }
  }
}

}  // namespace display_scale
