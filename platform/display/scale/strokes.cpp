// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/display/scale/strokes.h"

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
// spans[2i] to spans[2i+1], end excluded.
void AxisSpans(int from, int to, int* spans) {
  for (int i = 0; i < to; ++i) {
    const long long f = from, t = to;
    if (to >= from) {
      const int centre = static_cast<int>((2 * i + 1) * f / (2 * t));
      spans[2 * i] = centre;
      spans[2 * i + 1] = centre + 1;
    } else {
      spans[2 * i] = static_cast<int>(i * f / t);
      spans[2 * i + 1] = static_cast<int>(((i + 1) * f + t - 1) / t);
    }
  }
}

}  // namespace

std::uint8_t Background(const std::uint8_t* frame, int width, int height) {
  Tally tally;
  const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  for (std::size_t i = 0; i < size; ++i) tally.Add(frame[i]);
  const int most = tally.Most(-1);
  return static_cast<std::uint8_t>(most < 0 ? 0 : most);
}

void KeepStrokes(const std::uint8_t* frame, int width, int height, std::uint8_t* picture, int to_w, int to_h,
                 std::vector<int>& spans) {
  if (width <= 0 || height <= 0 || to_w <= 0 || to_h <= 0) return;
  spans.resize(2 * (static_cast<std::size_t>(to_w) + static_cast<std::size_t>(to_h)));
  int* across = spans.data();
  int* down = across + 2 * to_w;
  AxisSpans(width, to_w, across);
  AxisSpans(height, to_h, down);
  const int background = Background(frame, width, height);
  Tally tally;
  for (int y = 0; y < to_h; ++y) {
    std::uint8_t* out = picture + static_cast<std::size_t>(y) * to_w;
    for (int x = 0; x < to_w; ++x) {
      for (int sy = down[2 * y]; sy < down[2 * y + 1]; ++sy) {
        const std::uint8_t* row = frame + static_cast<std::size_t>(sy) * width;
        for (int sx = across[2 * x]; sx < across[2 * x + 1]; ++sx) tally.Add(row[sx]);
      }
      const int ink = tally.Most(background);
      out[x] = static_cast<std::uint8_t>(ink < 0 ? background : ink);
      tally.Clear();
    }
  }
}

}  // namespace display_scale
