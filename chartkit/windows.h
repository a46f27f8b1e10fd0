// Windows (screen rectangles in byte columns and pixel rows) and worlds
// (rectangles of reals), the active view with its world-to-pixel transform,
// and the kit-wide mode flags.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace chartkit {

using Real = double;

constexpr int WorldCount = 4;
constexpr int WindowCount = 16;
constexpr std::size_t CaptionLength = 80;

struct WorldRecord {
  Real X1, Y1, X2, Y2;
};

struct WindowRecord {
  std::int16_t first_column;
  std::int16_t first_row;
  std::int16_t last_column;
  std::int16_t last_row;
  std::string caption;  // up to 80 characters
  bool band_drawn;
  bool band_at_top;
};

struct ViewRecord {
  Real world_x1, world_x2, world_y1, world_y2;
  Real offset_x, offset_y;
  Real scale_x, scale_y;
  std::int16_t first_column, last_column;  // pixel columns while ViewInPixels
  std::int16_t first_row, last_row;
};

// Slots 1 to 4 and 1 to 16 are elements 0 to 3 and 0 to 15.
extern std::array<WorldRecord, WorldCount> WorldTable;
extern std::array<WindowRecord, WindowCount> WindowTable;
extern ViewRecord ActiveView;
extern std::int16_t HighestWorld;
extern std::int16_t HighestWindow;
extern std::int16_t ActiveWindow;

extern bool PixelMode;
extern bool Clipping;
extern bool ViewInPixels;
extern bool Captions;
extern bool CaptionAtTop;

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
