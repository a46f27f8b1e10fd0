// SPDX-License-Identifier: GPL-2.0-or-later
// All of the chart kit's state in one record, split by concern, with one
// instance for the whole run (`Kit`). It exists from program start with the
// values below; InitGraphic gives every part its defaults (DefaultAreas,
// DefaultModes and the files it reads).
// The fixed tables (line styles, the font file's name) are constants of
// their own modules, not state.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "chartkit/pixel.h"
#include "platform/runtime/output.h"
#include "platform/video/video.h"

namespace chartkit {

// The adapter found by DetectDisplay; read by SetInkColor.
enum DisplayKind : std::uint8_t { DisplayPcJr = 0, DisplayCga = 1, DisplayEga = 2, DisplayNone = 3 };

// The screen, the ink, graphics mode and its text cells.
struct RasterState {
  std::uint8_t* DrawTarget = platform::VideoMemory;  // the raster every drawing writes to
  std::uint8_t* OffscreenBuffer = nullptr;           // RasterBytes bytes, or nullptr
  std::uint8_t Ink = 0;                              // 255 lights pixels, 0 clears them
  std::uint8_t DisplayType = DisplayPcJr;
  std::int16_t DefaultInkColor = 15;
  bool GraphicsActive = false;
  // What EndGraphic goes back to; each flag says that one was taken.
  std::uint16_t SavedVideoMode = 0;
  bool ModeSaved = false;
  platform::TextDevice SavedOutput{};
  bool OutputSaved = false;
  std::array<std::uint8_t, 2048> CellFont{};  // 256 glyphs of 8 rows, from "8x8.FON"
  bool CellFontLoaded = false;
  std::int16_t TextColumn = 1;  // graphics text cursor, 1 to 80
  std::int16_t TextRow = 1;     // 1 to 25
};

constexpr int WorldCount = 4;
constexpr int WindowCount = 16;
constexpr std::size_t CaptionLength = 80;

struct WorldRecord {
  Real X1, Y1, X2, Y2;
};

struct WindowRecord {
  // Byte columns 0 to 79 and pixel rows 0 to 199, first to last.
  std::int16_t first_column;
  std::int16_t first_row;
  std::int16_t last_column;
  std::int16_t last_row;
  std::string caption;  // up to 80 characters
  bool band_drawn;      // ten rows were taken from the window for a caption band
  bool band_at_top;
};

struct ViewRecord {
  Real world_x1, world_x2, world_y1, world_y2;
  Real offset_x, offset_y;
  Real scale_x, scale_y;
  std::int16_t first_column, last_column;  // pixel columns while ViewInPixels
  std::int16_t first_row, last_row;
};

// Windows, worlds, the active view and the mode flags the drawing consults.
struct WindowState {
  // Slots 1 to 4 and 1 to 16 are elements 0 to 3 and 0 to 15.
  std::array<WorldRecord, WorldCount> WorldTable{};
  std::array<WindowRecord, WindowCount> WindowTable{};
  ViewRecord ActiveView{};
  std::int16_t HighestWorld = 0;
  std::int16_t HighestWindow = 0;
  std::int16_t ActiveWindow = 0;
  bool PixelMode = false;     // real coordinates are pixels, not world units
  bool Clipping = false;      // glyphs and segments are cut at the view's bounds
  bool ViewInPixels = false;  // the view's column bounds hold pixel columns
  bool Captions = false;      // FrameWindow draws caption bands
  bool CaptionAtTop = false;
};

// The line pattern; it runs on across lines until a style is chosen.
struct LineState {
  std::int16_t LineStyle = 0;  // 0 is solid
  std::array<bool, 8> LinePattern{};
  std::uint8_t PatternIndex = 0;  // element used for the last patterned pixel
};

// 95 glyphs of three bytes for the codes 32 to 126 (the layout of "4x6.fon").
constexpr int GlyphTableBytes = 285;

// The 4 by 6 font and the circle symbol's aspect.
struct TextState {
  // Glyph row 0 is the low nibble of the third byte, row 1 its high nibble,
  // rows 2 and 3 the second byte, rows 4 and 5 the first; bit 3 of a nibble
  // is the leftmost column.
  std::array<std::uint8_t, GlyphTableBytes> GlyphTable{};
  // Vertical extent of the circle symbol relative to its horizontal one, as
  // the square of the pixel aspect; InitGraphic leaves 0.44 x 0.44.
  Real AspectFactor = 0;
};

constexpr int ProcedureCount = 28;  // valid procedure numbers 0 to 27
constexpr int ErrorCodeCount = 8;   // valid error codes 0 to 7

// What a kit error does, the last one, and the texts it is shown with.
struct ErrorState {
  bool ErrorMessages = false;     // a report shows its detail line and waits for Enter
  bool ErrorHalt = false;         // a report leaves graphics mode and ends the program
  std::int16_t LastKitError = 0;  // -1: none since InitGraphic
  std::array<std::string, ProcedureCount> ProcedureNames;
  std::array<std::string, ErrorCodeCount> ErrorTexts;
  std::string ErrorFileTrailer;
};

struct KitState {
  RasterState raster;
  WindowState windows;
  LineState lines;
  TextState text;
  ErrorState errors;
};

extern KitState Kit;

}  // namespace chartkit
