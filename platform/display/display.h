// SPDX-License-Identifier: GPL-2.0-or-later
// The place a program's graphics screen is shown, for the owners of the
// graphics (the graphics library and the adapter, the chart kit, the
// programs); the keyboard's part is display_keys.h. The place: a window (a module loaded
// only when a window opens), the terminal as sixel graphics (another module,
// loaded only then), the web page, or nothing at all (headless), each a
// display behind one interface (display_interface.h). Either way the screen
// can be written as a PNG screenshot.
//
// Settings (read here, never by the programs): GAINCHART_DISPLAY=window,
// terminal or headless forces a display (any other value counts as unset),
// otherwise the window is used when a display server is named (DISPLAY or
// WAYLAND_DISPLAY) and answers, else the terminal on standard output when it
// says that it draws sixel graphics (see terminal/terminal_display.h). In a
// web page the page is the display, whatever the settings. With
// GAINCHART_SCREENSHOT=PATH every key wait in graphics mode writes the screen
// to PATH, one PNG pixel a screen pixel, or at square pixels with
// GAINCHART_SCREENSHOT_SCALE=aspect. GAINCHART_SCALE=sharp, nearest or
// integer says how the window scales the screen (scale/scale.h).
#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace platform {

// A screen's colour numbers: the screen's own, or lent by the owner of the
// picture, so that a frame is shown or written without being copied.
class ScreenPixels {
 public:
  // The pixels, whoever holds them: every reader reads them here (their
  // size is checked by ScreenUsable, never assumed).
  std::span<const std::uint8_t> View() const { return lent_.data() ? lent_ : std::span<const std::uint8_t>(own_); }
  // The screen's own pixels, to write: lent pixels are given back first
  // (not copied), so what is written here is what is read.
  std::vector<std::uint8_t>& Own() {
    lent_ = {};
    return own_;
  }
  // Lends the owner's pixels instead of a copy. They must stay as they are
  // and where they are until the owner draws again or graphics ends; the
  // display layer asks for the picture anew before every use, and a
  // display reads a screen only during the call it is given in.
  void Lend(std::span<const std::uint8_t> pixels) { lent_ = pixels; }

  // A copy owns its pixels (lent ones are copied): a picture that is kept,
  // as the one shown last, never changes with the owner's drawing.
  ScreenPixels() = default;
  ScreenPixels(const ScreenPixels& other) : own_(other.View().begin(), other.View().end()) {}
  ScreenPixels& operator=(const ScreenPixels& other) {
    if (this != &other) {
      const std::span<const std::uint8_t> from = other.View();
      own_.assign(from.begin(), from.end());  // the storage is reused: no allocation once it is large enough
      lent_ = {};
    }
    return *this;
  }

 private:
  std::vector<std::uint8_t> own_;
  std::span<const std::uint8_t> lent_;  // lent while its data is not null
};

// One frame as the display sees it: colour numbers, row-major.
struct Screen {
  int width = 0;
  int height = 0;
  ScreenPixels pixels;           // width x height colour numbers
  bool two_colour = false;       // 0 shows black, any other number `foreground`
  std::uint8_t foreground = 15;  // palette colour of lit pixels in two-colour mode
  int aspect_x = 1;              // pixel aspect, width : height (640x200 at 4:3 is 5:12)
  int aspect_y = 1;
  int colours = 16;  // 16 (numbers wrap at 16) or 256; ignored when two_colour
};

// Largest width or height a screen may have.
constexpr int MaxScreenSide = 4096;

// Whether a screen's size is sane and its pixels (own or lent) cover it.
bool ScreenUsable(const Screen& screen);

// Called by the display whenever it needs the current picture: fills every
// field of the screen it is given (the owner of the pixels knows them),
// lending its own pixels where it can (ScreenPixels::Lend). The screen it
// is given may hold what an earlier call left there.
using RenderFn = void (*)(Screen& screen);

// The title of the place the screen is shown (a window's), given by the
// program before graphics starts: the program and the chart it shows. The
// executable's name where none is given.
void SetDisplayTitle(const char* title);

// Graphics starts: a screen of this size is to be shown. False when no
// display can be had (a forced window that cannot open). Called again while
// started, it changes the mode: the same display takes the new screen.
bool DisplayStart(int width, int height, RenderFn render);
// Whether a display can be had for graphics: always while started, and
// when the settings leave headless to fall back on; a display asked for by
// name (or the only one the build has) is asked without being shown: a
// window whether its module loads and the display server answers, others
// by opening and closing (the reason on standard error if not).
bool DisplayCanBeHad(int width, int height, RenderFn render);
// Graphics ends: the display closes (the window, the terminal given back).
// Safe to call when not started.
void DisplayStop();
bool DisplayActive();
// The display the screen is shown on ("window", "terminal", "headless",
// "page", or the name of one a test installed); "" when not started.
const char* DisplayName();
// Shows what is drawn now, on a display that shows pictures (at most as
// often as it takes them: about 60 a second in a window, 10 in a terminal;
// a call too soon is owed and done by the wait). Owners may call it after
// drawing; the key waits refresh the display anyway.
void DisplayRefresh();

// The palette as 0xRRGGBB: 0 to 15 the standard 16 colours, 16 to 231 a
// 6x6x6 colour cube, 232 to 255 a grey ramp (the 256-colour mode); numbers
// wrap at 256. A 16-colour screen uses its numbers modulo 16.
std::uint32_t PaletteRgb(int colour);
// The RGB colour a screen shows for one of its colour numbers.
std::uint32_t ScreenRgb(const Screen& screen, std::uint8_t colour);

// Which display a run gets, from GAINCHART_DISPLAY, the display server
// variables (null when unset) and whether standard output is a terminal.
enum DisplayChoice {
  DisplayChoiceHeadless,      // no window is tried
  DisplayChoiceWindow,        // a window if one opens, else as DisplayChoiceTerminal
  DisplayChoiceWindowOnly,    // a window or no display at all
  DisplayChoiceTerminal,      // the terminal if it says it draws sixel, else headless
  DisplayChoiceTerminalOnly,  // the terminal (not asked) or no display at all
};
DisplayChoice ChooseDisplay(const char* setting, const char* x_display, const char* wayland_display,
                            bool stdout_terminal = false);
// The same, with whether a display server is named decided already.
DisplayChoice ChooseDisplay(const char* setting, bool server_named, bool stdout_terminal);

}  // namespace platform
