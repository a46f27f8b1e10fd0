// Text in the kit's 4 by 6 font, enlarged by a whole-number scale, at a
// pixel or a world position, and the frame of the active window with its
// caption band.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "chartkit/windows.h"

namespace chartkit {

// 95 glyphs of three bytes for the codes 32 to 126 (the layout of "4x6.fon").
// Glyph row 0 is the low nibble of the third byte, row 1 its high nibble,
// rows 2 and 3 the second byte, rows 4 and 5 the first; bit 3 of a nibble is
// the leftmost column.
constexpr int GlyphTableBytes = 285;
extern std::array<std::uint8_t, GlyphTableBytes> GlyphTable;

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
