// The place a program's graphics screen is shown: a window (a module loaded
// only when a window opens) or nothing at all (headless). Either way the
// screen can be written as a PNG screenshot.
#pragma once
#include <cstdint>
#include <vector>

namespace platform {

// One frame as the display sees it: colour numbers, row-major.
struct Screen {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width x height colour numbers
  bool two_colour = false;           // 0 shows black, any other number `foreground`
  std::uint8_t foreground = 15;      // palette colour of lit pixels in two-colour mode
  int aspect_x = 1;                  // pixel aspect, width : height (640x200 at 4:3 is 5:12)
  int aspect_y = 1;
};

// Called by the display whenever it needs the current picture: fills every
// field of the screen it is given (the owner of the pixels knows them).
using RenderFn = void (*)(Screen& screen);

// Graphics starts: a screen of this size is to be shown. False when no
// display can be had (a forced window that cannot open).
bool DisplayStart(int width, int height, RenderFn render);
// Graphics ends: the window closes. Safe to call when not started.
void DisplayStop();
bool DisplayActive();

// The standard 16-colour palette as 0xRRGGBB; numbers above 15 wrap.
std::uint32_t PaletteRgb(int colour);

}  // namespace platform
