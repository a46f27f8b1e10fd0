// SPDX-License-Identifier: GPL-2.0-or-later
// The kit's pixel arithmetic and the raster's layout, in one place: how a
// real becomes a pixel coordinate, how 16-bit results wrap or saturate, and
// where a pixel lives in the adapter's video memory (even rows from 0, odd
// rows from the bank offset, 80 bytes a row, bit 7 the leftmost pixel).
#pragma once
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "platform/video/layout.h"

namespace chartkit {

using Real = double;

constexpr int RasterBytes = static_cast<int>(platform::VideoMemorySize);
constexpr int RasterWidth = platform::VideoWidth;
constexpr int RasterHeight = platform::VideoHeight;
constexpr int LastColumn = RasterWidth - 1;  // 639
constexpr int LastRow = RasterHeight - 1;    // 199
constexpr int RowBytes = platform::VideoRowBytes;
constexpr int LastByteColumn = RowBytes - 1;  // 79: windows are whole bytes wide
constexpr int BankOffset = platform::VideoBankOffset;
// ClearScreen, SwapScreens and InvertScreen work on the words that hold
// every displayed row; the last two bytes of the 16,384 are never shown.
constexpr int DisplayedBytes = platform::VideoDisplayedBytes;
using Raster = std::array<std::uint8_t, RasterBytes>;

// The 80 by 25 grid of 8 by 8 text cells of graphics mode.
constexpr int TextColumns = 80;
constexpr int TextRows = 25;
constexpr int CellRows = 8;

// Byte offset of row y: (y and FFFEh) x 40 + (y and 1) x 8192, with shifts
// and adds only, kept to 16 bits. Inline: it is in every drawing loop.
inline std::uint16_t RowOffset(std::int16_t y) {
  const std::uint16_t u = static_cast<std::uint16_t>(y);
  const std::uint16_t even = u & 0xFFFE;
  static_assert(RowBytes / 2 == 40 && BankOffset == 1 << 13);
  return static_cast<std::uint16_t>((even << 5) + (even << 3) + ((u & 1) << 13));
}

// The 16-bit limit of a pixel coordinate: -32767 to 32767.
constexpr int PixelLimit = 32767;

// A real as a pixel coordinate: limited to -32767..32767, then truncated
// toward zero, never rounded. A NaN (a view without a usable transform) is 0.
inline std::int16_t TruncPixel(Real v) {
  if (std::isnan(v)) return 0;
  return static_cast<std::int16_t>(std::trunc(std::clamp(v, Real(-PixelLimit), Real(PixelLimit))));
}

// A whole-number result saturated to -32767..32767: rows and columns beyond
// the 16-bit range stay beyond the raster on their own side.
inline std::int16_t Limit16(std::int64_t v) {
  return static_cast<std::int16_t>(std::clamp<std::int64_t>(v, -PixelLimit, PixelLimit));
}

// A whole-number result stored as a 16-bit word (modulo 65536), where the
// kit's arithmetic is 16-bit by its rules (the cut points of ClipToView).
inline std::int16_t Wrap16(std::int64_t v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(v)); }

inline bool OnRaster(int x, int y) {
  return static_cast<unsigned>(x) < RasterWidth && static_cast<unsigned>(y) < RasterHeight;
}

}  // namespace chartkit
