// SPDX-License-Identifier: GPL-2.0-or-later
// The display demo's test pattern as its screenshot, window and terminal
// pictures must show it: a one-pixel border in the top colour, bars of every
// colour in the upper half, an 8 by 8 checkerboard below.
#pragma once
#include <cstdint>

namespace e2e {

inline int PatternColour(int x, int y, int width, int height, int colours) {
  const int top = colours - 1;
  if (x == 0 || y == 0 || x == width - 1 || y == height - 1) return top;
  if (y < height / 2) return x * colours / width;
  return (x / 8 + y / 8) % 2 ? top : 0;
}

// The pattern as RGB: lit pixels light green on a two-colour screen, else
// the standard 16 colours, the 6x6x6 cube and the greys.
inline std::uint32_t PatternRgb(int x, int y, int width, int height, int colours) {
  static const std::uint32_t standard[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                             0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                             0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  const int c = PatternColour(x, y, width, height, colours);
  if (colours == 2) return c ? 0x55FF55 : 0;
  if (c < 16) return standard[c];
  if (c < 232) {
    const auto level = [](int step) { return step ? 55u + 40u * static_cast<std::uint32_t>(step) : 0u; };
    const int i = c - 16;
    return level(i / 36) << 16 | level(i / 6 % 6) << 8 | level(i % 6);
  }
  const std::uint32_t grey = 8 + 10 * static_cast<std::uint32_t>(c - 232);
  return grey << 16 | grey << 8 | grey;
}

}  // namespace e2e
