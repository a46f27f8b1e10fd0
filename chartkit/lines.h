// SPDX-License-Identifier: GPL-2.0-or-later
// Lines: the line pattern, the pixel stepper every line goes through,
// clipping to the active view, and rectangles.
#pragma once
#include <array>
#include <cstdint>

#include "chartkit/windows.h"

namespace chartkit {

// The patterns of styles 0 to 4, element 0 the top bit; the style chosen
// and the pattern's place are Kit.lines.
extern const std::array<std::uint8_t, 5> LineStyleTable;

void ChooseLineStyle(std::int16_t style);
// Never writes a pixel off the raster; the pattern still advances there.
void StepLine(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);
// Moves the endpoints onto the view's edges; true when both lie inside.
bool ClipToView(std::int16_t& x1, std::int16_t& y1, std::int16_t& x2, std::int16_t& y2);
void DrawSegment(Real x1, Real y1, Real x2, Real y2);
void DrawPixelLine(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);
void DrawRow(std::int16_t x1, std::int16_t x2, std::int16_t y);
void DrawRectangle(Real x1, Real y1, Real x2, Real y2, bool filled);

}  // namespace chartkit
