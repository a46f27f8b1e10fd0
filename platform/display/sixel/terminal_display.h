// The screen shown in the terminal the program runs in: sixel graphics on
// standard output, on the terminal's alternate screen with the cursor
// hidden, drawn by the sixel module (loaded only when the terminal shows the
// screen). Keys still come from standard input.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/display/display.h"

namespace platform {

// How long the terminal has to answer whether it draws sixel graphics.
constexpr int TerminalAnswerMs = 200;

// Whether a primary device-attributes answer (ESC [ ? 62 ; 4 ; ... c, found
// anywhere in `bytes`) lists sixel graphics (attribute 4).
bool AnswerListsSixel(const char* bytes, std::size_t size);
// Asks the terminal on fd for its device attributes and waits at most
// timeout_ms for the answer. False without asking when the run is not in
// the terminal's foreground (the terminal would stop it).
bool TerminalDrawsSixel(int fd, int timeout_ms);

// What the terminal is sent for a screen: palette indices, the palette
// (0xRRGGBB), and the size, with the screen's pixel aspect made square by
// repeating rows (tall pixels) or columns (wide ones), each picture pixel
// showing the screen pixel under its centre.
struct TerminalFrame {
  int width = 0;
  int height = 0;
  int colours = 0;  // 2, 16 or 256
  std::vector<std::uint8_t> pixels;
  std::uint32_t palette[256] = {};
};
void MakeTerminalFrame(const Screen& screen, TerminalFrame& frame);

// Takes over the terminal on standard output. Unless forced, only a terminal
// that says it draws sixel graphics (asked once a run); when forced, a
// failure is told on standard error.
bool TerminalDisplayOpen(bool forced);
bool TerminalDisplayOn();
// Draws the screen, unless the terminal shows that picture already.
void TerminalDisplayShow(const Screen& screen);
// Gives the terminal back: main screen, cursor, colours.
void TerminalDisplayClose();

}  // namespace platform
