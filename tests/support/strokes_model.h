// SPDX-License-Identifier: GPL-2.0-or-later
// A model of the terminal's stroke-keeping reduction, worked out here
// another way (each frame pixel's own picture pixel, searched for; colours
// as RGB), for tests to compare the real pictures with.
#pragma once
#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "tests/support/support.h"

namespace testsupport {

// The colour covering most of `colours` (in the order met), leaving out
// `skip`; ties to the first met. False when there is none.
inline bool MostOf(const std::vector<std::uint32_t>& colours, bool use_skip, std::uint32_t skip, std::uint32_t& most) {
  std::map<std::uint32_t, int> count;
  for (std::uint32_t c : colours) ++count[c];
  int best = 0;
  for (std::uint32_t c : colours) {
    if (use_skip && c == skip) continue;
    if (count[c] > best) {
      best = count[c];
      most = c;
    }
  }
  return best > 0;
}

// Whether frame pixel s (of `from`) lies under picture pixel i (of `to`).
inline bool Under(int s, int i, int from, int to) {
  if (to >= from) return s == static_cast<int>((i + 0.5) * from / to);
  return static_cast<int>(static_cast<long long>(s) * to / from) == i;
}

// The picture of `frame` at to_w x to_h: where every pixel under a picture
// pixel is its local background (the most frequent colour under the picture
// pixels `reach` around it), that colour, else the ink covering most.
inline Image KeepStrokesModel(const Image& frame, int to_w, int to_h, int reach = 3) {
  Image picture;
  picture.width = to_w;
  picture.height = to_h;
  picture.rgb.resize(static_cast<std::size_t>(to_w) * to_h);
  // The frame columns (rows) under each picture column (row): [first, end).
  const auto spans = [](int from, int to) {
    std::vector<std::pair<int, int>> span(to, {from, 0});
    for (int i = 0; i < to; ++i)
      for (int s = 0; s < from; ++s)
        if (Under(s, i, from, to)) {
          span[i].first = std::min(span[i].first, s);
          span[i].second = s + 1;
        }
    return span;
  };
  const auto xs = spans(frame.width, to_w), ys = spans(frame.height, to_h);
  const auto colours = [&](int x0, int x1, int y0, int y1) {
    std::vector<std::uint32_t> under;
    for (int sy = y0; sy < y1; ++sy)
      for (int sx = x0; sx < x1; ++sx) under.push_back(frame.At(sx, sy));
    return under;
  };
  for (int y = 0; y < to_h; ++y)
    for (int x = 0; x < to_w; ++x) {
      const int xa = std::max(x - reach, 0), xb = std::min(x + reach, to_w - 1);
      const int ya = std::max(y - reach, 0), yb = std::min(y + reach, to_h - 1);
      std::uint32_t background = 0, ink = 0;
      MostOf(colours(xs[xa].first, xs[xb].second, ys[ya].first, ys[yb].second), false, 0, background);
      if (!MostOf(colours(xs[x].first, xs[x].second, ys[y].first, ys[y].second), true, background, ink))
        ink = background;
      picture.rgb[static_cast<std::size_t>(y) * to_w + x] = ink;
    }
  return picture;
}

}  // namespace testsupport
