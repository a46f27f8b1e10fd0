// SPDX-License-Identifier: GPL-2.0-or-later
// A model of the terminal's stroke-keeping reduction, worked out here
// another way (each frame pixel's overlap with a picture pixel in floating
// point, colours as RGB), for tests to compare the real pictures with.
#pragma once
#include <algorithm>
#include <cstdint>
#include <map>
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
  const double left = static_cast<double>(i) * from / to, right = static_cast<double>(i + 1) * from / to;
  return s < right && s + 1 > left;
}

// The picture of `frame` at to_w x to_h: background where every pixel
// under it is the background (the frame's most frequent colour), else the
// ink covering most.
inline Image KeepStrokesModel(const Image& frame, int to_w, int to_h) {
  std::uint32_t background = 0;
  MostOf(frame.rgb, false, 0, background);
  Image picture;
  picture.width = to_w;
  picture.height = to_h;
  picture.rgb.resize(static_cast<std::size_t>(to_w) * to_h);
  std::vector<int> xs0(to_w), xs1(to_w);
  for (int x = 0; x < to_w; ++x) {
    xs0[x] = frame.width;
    xs1[x] = 0;
    for (int s = 0; s < frame.width; ++s)
      if (Under(s, x, frame.width, to_w)) {
        xs0[x] = std::min(xs0[x], s);
        xs1[x] = s + 1;
      }
  }
  for (int y = 0; y < to_h; ++y) {
    std::vector<int> rows;
    for (int s = 0; s < frame.height; ++s)
      if (Under(s, y, frame.height, to_h)) rows.push_back(s);
    for (int x = 0; x < to_w; ++x) {
      std::vector<std::uint32_t> under;
      for (int sy : rows)
        for (int sx = xs0[x]; sx < xs1[x]; ++sx) under.push_back(frame.At(sx, sy));
      std::uint32_t ink = background;
      MostOf(under, true, background, ink);
      picture.rgb[static_cast<std::size_t>(y) * to_w + x] = ink;
    }
  }
  return picture;
}

}  // namespace testsupport
