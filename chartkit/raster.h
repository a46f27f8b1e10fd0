// SPDX-License-Identifier: GPL-2.0-or-later
// The kit's display driver: the 640 by 200 two-colour raster, the ink, the
// lowest drawing operations, the screen choice, the ink colour, the switch
// into and out of graphics mode, and standard output drawn as 8 by 8 text
// cells while graphics is on.
#pragma once
#include <array>
#include <cstdint>

#include "chartkit/kit_state.h"
#include "chartkit/pixel.h"
#include "platform/runtime/output.h"

namespace chartkit {

// The raster's layout is in chartkit/pixel.h: byte of pixel (x, y) at
// RowOffset(y) + x / 8, mask 80h >> (x % 8); its state in Kit.raster.

constexpr bool OffscreenEnabled = true;

// The visible screen (video memory).
std::uint8_t* VisibleScreen();

// PlotPixel is the kit's innermost operation: defined here so that every
// drawing loop gets it inlined. No range test: callers keep 0 <= x <= 639,
// 0 <= y <= 199.
inline void PlotPixel(std::int16_t x, std::int16_t y) {
  const std::uint16_t ux = static_cast<std::uint16_t>(x);
  const std::uint16_t a = static_cast<std::uint16_t>(RowOffset(y) + (ux >> 3));
  const std::uint8_t m = static_cast<std::uint8_t>(0x80 >> (ux & 7));
  if (Kit.raster.Ink == 255) Kit.raster.DrawTarget[a] |= m;
  else Kit.raster.DrawTarget[a] &= static_cast<std::uint8_t>(~m);
}
// Columns min(x1, x2) to max(x1, x2) of row y; nothing if any is off the raster.
void DrawSpan(std::int16_t x1, std::int16_t x2, std::int16_t y);
void SelectScreen(std::int16_t n);
void ClearScreen();
void SwapScreens();
void InvertScreen();
void SetInkColor(std::int16_t color);
void EnterGraphics();
void EndGraphic();
// EnterGraphics for a kit whose graphics mode is on already (a second
// InitGraphic): what EndGraphic returns to stays what the first saved.
void ReenterGraphics();
void SetTextCursor(std::int16_t column, std::int16_t row);
bool GraphicsTextWriter(platform::TextDevice& device);
void DrawTextCell(std::uint8_t g);
void RedirectOutput();
void RestoreOutput();

}  // namespace chartkit
