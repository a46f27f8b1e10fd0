// SPDX-License-Identifier: GPL-2.0-or-later
// A model of the window's scaling rule, written from its description in
// floating point (no fixed-point weights, no tables shared with the code):
// the weight of frame pixel j in picture pixel o along one axis.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace sharp_model {

enum Mode { Sharp, Nearest, Integer };

inline double Weight(int from, int to, Mode mode, int o, int j) {
  if (mode == Nearest || to % from == 0) return std::floor((o + 0.5) * from / to) == j ? 1 : 0;
  // any other factor: the part of each frame pixel the picture pixel covers
  const double lo = static_cast<double>(o) * from / to, hi = static_cast<double>(o + 1) * from / to;
  return std::max(0.0, std::min(hi, j + 1.0) - std::max(lo, static_cast<double>(j))) * to / from;
}

// The weights of picture pixel o: (frame pixel, weight) where not 0.
inline std::vector<std::pair<int, double>> Weights(int from, int to, Mode mode, int o) {
  std::vector<std::pair<int, double>> out;
  const int centre = static_cast<int>(static_cast<double>(o) * from / to);
  const int reach = from / to + 3;
  for (int j = std::max(0, centre - reach); j <= std::min(from - 1, centre + reach); ++j) {
    const double w = Weight(from, to, mode, o, j);
    if (w > 1e-9) out.push_back({j, w});
  }
  return out;
}

// The picture (to_w x to_h, 0xRRGGBB) of a frame of width x height.
inline std::vector<std::uint32_t> Picture(const std::vector<std::uint32_t>& frame, int width, int height, int to_w,
                                          int to_h, Mode mode) {
  std::vector<std::vector<std::pair<int, double>>> across(static_cast<std::size_t>(to_w)),
      down(static_cast<std::size_t>(to_h));
  for (int x = 0; x < to_w; ++x) across[static_cast<std::size_t>(x)] = Weights(width, to_w, mode, x);
  for (int y = 0; y < to_h; ++y) down[static_cast<std::size_t>(y)] = Weights(height, to_h, mode, y);
  std::vector<std::uint32_t> out(static_cast<std::size_t>(to_w) * static_cast<std::size_t>(to_h));
  for (int y = 0; y < to_h; ++y)
    for (int x = 0; x < to_w; ++x) {
      double sum[3] = {0, 0, 0};
      for (const auto& [j, wy] : down[static_cast<std::size_t>(y)])
        for (const auto& [i, wx] : across[static_cast<std::size_t>(x)]) {
          const std::uint32_t p = frame[static_cast<std::size_t>(j) * width + i];
          for (int c = 0; c < 3; ++c) sum[c] += wx * wy * (p >> (16 - 8 * c) & 0xFF);
        }
      std::uint32_t v = 0;
      for (int c = 0; c < 3; ++c) v |= static_cast<std::uint32_t>(std::lround(std::min(255.0, sum[c]))) << (16 - 8 * c);
      out[static_cast<std::size_t>(y) * to_w + x] = v;
    }
  return out;
}

// The largest difference of one colour channel.
inline int Distance(std::uint32_t a, std::uint32_t b) {
  int d = 0;
  for (int s = 0; s <= 16; s += 8)
    d = std::max(d, std::abs(static_cast<int>(a >> s & 0xFF) - static_cast<int>(b >> s & 0xFF)));
  return d;
}

}  // namespace sharp_model
