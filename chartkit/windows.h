// SPDX-License-Identifier: GPL-2.0-or-later
// Windows (screen rectangles in byte columns and pixel rows) and worlds
// (rectangles of reals), the active view with its world-to-pixel transform,
// and the kit-wide mode flags.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "chartkit/kit_state.h"

namespace chartkit {

// The tables, the view and the flags are Kit.windows.

void CaptionsOn();
void CaptionsOff();
void SetWorldArea(std::int16_t n, Real x1, Real y1, Real x2, Real y2);
void UseWorld(std::int16_t n);
void ResizeWindow(std::int16_t n, std::int16_t c1, std::int16_t r1, std::int16_t c2, std::int16_t r2);
void SetWindowArea(std::int16_t n, std::int16_t c1, std::int16_t r1, std::int16_t c2, std::int16_t r2);
void SetWindowCaption(std::int16_t n, std::string_view caption);
void UseWindow(std::int16_t n);
// Limited to -32767..32767, then truncated toward zero.
std::int16_t WorldToPixelX(Real x);
std::int16_t WorldToPixelY(Real y);
void FillWindowTile(const std::array<std::uint8_t, 8>& pattern);
void FillWindowPattern(std::uint8_t b);

}  // namespace chartkit
