// SPDX-License-Identifier: GPL-2.0-or-later
// The BGI-style graphics library: drivers loaded from ".BGI" files, a screen
// of colour numbers in the driver's mode, lines and text clipped to a
// viewport, the built-in 8x8 font and stroked fonts from ".CHR" files.
// Coordinates are 32-bit; nothing is ever drawn outside the screen.
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/display/display.h"

namespace platform {

// Results of GraphResult: 0, or the cause of the last failure.
enum GraphError : int {
  GrOk = 0,
  GrNoInitGraph = -1,        // graphics not started
  GrNotDetected = -2,        // a negative driver number
  GrFileNotFound = -3,       // driver file missing
  GrInvalidDriver = -4,      // driver file damaged or not one of ours
  GrFontNotFound = -8,       // font file missing
  GrInvalidMode = -10,       // no such mode in the driver
  GrError = -11,             // a call with arguments out of range
  GrIoError = -12,           // a file that exists but cannot be read
  GrInvalidFont = -13,       // font file damaged or not one of ours
  GrInvalidFontNum = -14,    // no such font number
  GrInvalidDeviceNum = -15,  // a driver number above 10
  GrNoDisplay = -16,         // no display to show the screen on
  GrPendingFileError = -17,  // a file error of the program was still pending
};

enum GraphDriver : int {
  Detect = 0,
  CGA = 1,
  MCGA = 2,
  EGA = 3,
  EGA64 = 4,
  EGAMono = 5,
  IBM8514 = 6,
  HercMono = 7,
  ATT400 = 8,
  VGA = 9,
  PC3270 = 10,
};

enum GraphFont : int { DefaultFont = 0, TriplexFont = 1, SmallFont = 2, SansSerifFont = 3, GothicFont = 4 };
enum TextDirection : int { HorizDir = 0, VertDir = 1 };
constexpr bool ClipOn = true;
constexpr bool ClipOff = false;

// Loads the driver named by `driver` from `path` ("" = the current folder)
// and enters its mode `mode`. Driver 0 detects: VGA in its highest mode.
// On failure GraphResult tells why, `driver` receives that code, one line on
// standard error names the cause, and nothing is shown.
void InitGraph(std::int16_t& driver, std::int16_t& mode, std::string_view path);
// The last error, reset to GrOk by reading it.
int GraphResult();
int GetMaxMode();
// Enters another mode of the loaded driver: clears the screen and resets
// every drawing setting to its default.
void SetGraphMode(int mode);
// Leaves graphics, gives the display back and forgets driver and fonts.
void CloseGraph();

int GetMaxX();
int GetMaxY();
int GetMaxColor();

void SetColor(int colour);
void MoveTo(int x, int y);
void Line(int x1, int y1, int x2, int y2);
void LineTo(int x, int y);
// Colour number at (x, y) of the viewport; 0 outside the screen.
int GetPixel(int x, int y);

void SetViewPort(int x1, int y1, int x2, int y2, bool clip);
void ClearViewPort();

void SetTextStyle(int font, int direction, int size);
void SetUserCharSize(int mult_x, int div_x, int mult_y, int div_y);
void OutText(std::string_view text);
void OutTextXY(int x, int y, std::string_view text);

// Seam for tests: how the library reaches the display (the table is
// copied; nullptr: DisplayStart and DisplayStop).
using DisplayStartFn = bool (*)(int width, int height, RenderFn render);
using DisplayStopFn = void (*)();
struct GraphDisplayCalls {
  DisplayStartFn start;
  DisplayStopFn stop;
};
void UseGraphDisplayCalls(const GraphDisplayCalls* calls);

}  // namespace platform
