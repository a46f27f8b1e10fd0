// SPDX-License-Identifier: GPL-2.0-or-later
// Text in the kit's 4 by 6 font, enlarged by a whole-number scale, at a
// pixel or a world position, and the frame of the active window with its
// caption band.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "chartkit/windows.h"

namespace chartkit {

// The font is Kit.text.GlyphTable (its layout in chartkit/kit_state.h).

constexpr int TextLength = 80;  // longer texts are cut here

// One glyph with its second row on pen row y; the pen moves 6 x scale right.
// Clipped to the active view while Clipping; never drawn off the raster.
void DrawGlyph(int& pen_x, int& pen_y, std::uint8_t scale, char ch);
// Character 27 starts a marker symbol: 27, a digit, optionally "@" and a
// size digit.
void PutText(std::int16_t x, std::int16_t y, std::int16_t scale, std::string_view text);
// The position in world units, or in pixels while PixelMode.
void PutTextAtWorld(Real x, Real y, std::int16_t scale, std::string_view text);
// Outlines the active window; with captions on and a caption that fits, takes
// a ten-row band from its top for the caption and shrinks the window.
void FrameWindow();
void DrawCaptionBand(std::int16_t left, std::int16_t right);

}  // namespace chartkit
