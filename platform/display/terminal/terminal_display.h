// SPDX-License-Identifier: GPL-2.0-or-later
// The screen shown in the terminal the program runs in: sixel graphics on
// standard output, on the terminal's alternate screen with the cursor
// hidden, fitted to the terminal's size, drawn by the sixel module (loaded
// only when the terminal shows the screen). Keys still come from standard
// input. TerminalDisplay is it behind the display interface.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/display/display_interface.h"
#include "platform/terminal/terminal_query.h"

namespace platform {

// What the terminal is sent for a screen: palette indices, the palette
// (0xRRGGBB), and the size. Larger than the screen along an axis, each
// picture pixel shows the screen pixel under its centre; smaller, no stroke
// is lost (scale/strokes.h).
struct TerminalFrame {
  int width = 0;
  int height = 0;
  int colours = 0;  // 2, 16 or 256
  std::vector<std::uint8_t> pixels;
  std::uint32_t palette[256] = {};
  std::vector<std::uint8_t> indices;  // scratch: the screen as palette indices
  std::vector<int> spans;             // scratch of the reduction
};
// The screen at its natural size: its pixel aspect made square by repeating
// rows (tall pixels) or columns (wide ones); 640x200 at 4:3 is 640x480.
void MakeTerminalFrame(const Screen& screen, TerminalFrame& frame);
// The screen at width x height.
void MakeTerminalFrame(const Screen& screen, TerminalFrame& frame, int width, int height);

// The picture's size in a terminal area of area_width x area_height pixels
// (0: unknown, the natural size): the largest that fits with the aspect
// kept, a whole multiple of the natural size where one fits (sharp), else
// smaller. Too small when less than half the natural size would fit. The
// height stays within whole sixel bands of the area (6 rows each): some
// terminals count a partial last band as whole, and the picture would then
// scroll the screen. Never wider or taller than the largest picture the
// terminal says it draws (max_width x max_height), or TerminalMaxPicture
// where it does not say: xterm draws nothing at all of a larger picture.
constexpr int TerminalMaxPicture = 1000;
constexpr int SixelBand = 6;
struct TerminalFit {
  int width = 0;
  int height = 0;
  bool too_small = false;
};
TerminalFit FitTerminalPicture(int natural_width, int natural_height, int area_width, int area_height,
                               int max_width = TerminalMaxPicture, int max_height = TerminalMaxPicture);

// The area a picture may cover, from the terminal's size in characters and
// pixels (its pixels 0 when it does not tell): whole cells, all columns and
// all rows but the last, so that the picture never scrolls the screen.
// The answers to the text-area and cell-size questions stand in for pixels
// the terminal does not tell (0 where unknown).
struct TerminalArea {
  int width = 0;
  int height = 0;
};
TerminalArea TerminalPictureArea(int columns, int rows, int x_pixels, int y_pixels, int answered_width,
                                 int answered_height, int cell_width, int cell_height);

// Takes over the terminal on standard output. Unless forced, only a terminal
// that says it draws sixel graphics (asked once a run, waiting at most the
// first deadline; when it says no or has not answered, one line on standard
// error tells what the user can do); when forced, a failure is told on
// standard error. Nothing is written to the screen before the first picture.
bool TerminalDisplayOpen(bool forced);
// After the first deadline: true once the terminal's late answer says it
// draws sixel; the display is then open.
bool TerminalDisplayOpenedLate();
// Whether the terminal has not answered yet and may still (the answer
// comes among the keys): TerminalDisplayOpenedLate may then open it.
bool TerminalAnswerMayCome();
bool TerminalDisplayOn();
// Whether the picture is to be drawn anew: the terminal was resized, the
// process continued after a stop, or the terminal told its size.
bool TerminalDisplayStale();
// Draws the screen, unless the terminal shows that picture already; true
// when something was sent. A resize or a return from a stop redraws.
bool TerminalDisplayShow(const Screen& screen);
// Gives the terminal back: main screen, cursor, colours.
void TerminalDisplayClose();

// The functions above as a display: it has no keys of its own (they come
// from standard input), and it draws at most ten pictures a second.
extern const DisplayInterface TerminalDisplay;

}  // namespace platform
