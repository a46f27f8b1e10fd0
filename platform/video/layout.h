// SPDX-License-Identifier: GPL-2.0-or-later
// The layout of the colour graphics adapter's video memory in its 640 by
// 200 two-colour mode: the even rows in the first bank, the odd rows in the
// second, 80 bytes a row, bit 7 the leftmost pixel of a byte. The chart
// kit draws in this layout, on the screen and off it.
#pragma once
#include <cstddef>

namespace platform {

constexpr std::size_t VideoMemorySize = 16384;
constexpr int VideoWidth = 640;
constexpr int VideoHeight = 200;
constexpr int VideoRowBytes = 80;           // a row of 640 pixels
constexpr int VideoBankOffset = 8192;       // where the odd rows start
constexpr int VideoDisplayedBytes = 16382;  // words 0 to 8190: every row shown; the last two bytes never are

}  // namespace platform
