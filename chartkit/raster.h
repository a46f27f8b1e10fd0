// The kit's display driver: the 640 by 200 two-colour raster, the ink, the
// lowest drawing operations, the screen choice, the ink colour, the switch
// into and out of graphics mode, and standard output drawn as 8 by 8 text
// cells while graphics is on.
#pragma once
#include <array>
#include <cstdint>

#include "platform/runtime/output.h"

namespace chartkit {

// Raster layout: byte of pixel (x, y) at RowOffset(y) + x / 8, mask
// 80h >> (x % 8); even rows from 0, odd rows from 8192, 80 bytes a row.
constexpr int RasterBytes = 16384;
constexpr int RasterWidth = 640;
constexpr int RasterHeight = 200;
using Raster = std::array<std::uint8_t, RasterBytes>;

// Adapter found by DetectDisplay; read by SetInkColor.
enum DisplayKind : std::uint8_t { DisplayPcJr = 0, DisplayCga = 1, DisplayEga = 2, DisplayNone = 3 };
extern std::uint8_t DisplayType;

constexpr bool OffscreenEnabled = true;

extern std::uint8_t* DrawTarget;       // start of the raster every drawing writes to
extern std::uint8_t* OffscreenBuffer;  // RasterBytes bytes, or nullptr
extern std::uint8_t Ink;               // 255 lights pixels, 0 clears them
extern bool GraphicsActive;
extern std::uint16_t SavedVideoMode;
extern std::int16_t DefaultInkColor;
extern std::array<std::uint8_t, 2048> CellFont;  // 256 glyphs of 8 rows
extern bool CellFontLoaded;
extern std::int16_t TextColumn;  // graphics text cursor, 1 to 80
extern std::int16_t TextRow;     // 1 to 25
extern platform::TextDevice SavedOutput;

// The visible screen (video memory).
std::uint8_t* VisibleScreen();

// RowOffset and PlotPixel are the kit's innermost operations: defined here
// so that every drawing loop gets them inlined.
inline std::uint16_t RowOffset(std::int16_t y) {
  const std::uint16_t u = static_cast<std::uint16_t>(y);
  const std::uint16_t even = u & 0xFFFE;
  return static_cast<std::uint16_t>((even << 5) + (even << 3) + ((u & 1) << 13));
}
// No range test: callers keep 0 <= x <= 639, 0 <= y <= 199.
inline void PlotPixel(std::int16_t x, std::int16_t y) {
  const std::uint16_t ux = static_cast<std::uint16_t>(x);
  const std::uint16_t a = static_cast<std::uint16_t>(RowOffset(y) + (ux >> 3));
  const std::uint8_t m = static_cast<std::uint8_t>(0x80 >> (ux & 7));
  if (Ink == 255)
    DrawTarget[a] |= m;
  else
    DrawTarget[a] &= static_cast<std::uint8_t>(~m);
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
void SetTextCursor(std::int16_t column, std::int16_t row);
bool GraphicsTextWriter(platform::TextDevice& device);
void DrawTextCell(std::uint8_t g);
void RedirectOutput();
void RestoreOutput();

}  // namespace chartkit
