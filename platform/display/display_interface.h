// SPDX-License-Identifier: GPL-2.0-or-later
// What the display layer (display.cpp) and each display say to each other:
// the window (window/), the terminal (terminal/), headless (headless/) and
// the web page (page/), and a fake one in tests. The layer decides when to
// show, when to wait and when to write a screenshot; a display only shows
// and gives keys.
#pragma once
#include <cstdint>
#include <string>

#include "platform/display/display.h"

namespace platform {

// 1: open, present, stale, opened_late, wait_keys, close, can_open.
constexpr int DisplayInterfaceVersion = 1;

// What a display can do.
enum DisplayCan : unsigned {
  DisplayCanWindow = 1,   // a window of its own (the page's canvas too): shown from the start, blank or not
  DisplayCanPicture = 2,  // the screen is seen (headless: not)
  DisplayCanKeys = 4,     // keys of its own (else they come from standard input)
};

// What open says.
enum DisplayOpening {
  DisplayRefused,  // no display here (the reason told on standard error when forced)
  DisplayOpened,
  DisplayLater,  // not now, but perhaps later (a terminal whose answer is late): see opened_late
};

// Given with designated initialisers; what a display leaves out is null.
struct DisplayInterface {
  int version = 0;
  const char* name = "";        // "window", "terminal", "headless", "page"
  unsigned can = 0;             // DisplayCan bits
  int present_interval_ms = 0;  // the least time between two pictures (0: any time)
  // Opens for screens like `first` (its size, aspect and palette; no
  // pixels). `forced`: asked for by name, so a failure is told on standard
  // error; otherwise only what the user must know is told.
  DisplayOpening (*open)(const Screen& first, bool forced) = nullptr;
  // Shows the screen. Called only when the screen changed since the last
  // call, or when stale said so; refreshes come at most once a
  // present_interval_ms, a wait's start shows the screen at once.
  // True when a picture went out that the program may draw over before it
  // is seen (a terminal on a slow line): the layer then looks again once
  // the interval has passed. Null: nothing to show.
  bool (*present)(const Screen& screen) = nullptr;
  // Whether the picture shown is to be drawn anew although the screen is
  // unchanged (a terminal resized, or continued after a stop). Null: never.
  bool (*stale)() = nullptr;
  // For a display that said DisplayLater: whether it has opened since
  // (checked at every wake of a wait). Null: never.
  bool (*opened_late)() = nullptr;
  // Waits up to timeout_ms for keys (0: only what is pending; below 0: no
  // time limit), sleeping, and ends as soon as wake_fd (-1: none) is
  // readable, without reading it. DOS key codes go into keys; returns their
  // number, or -1 once no key can come any more (the user closed the
  // window): the display is then to be closed. Null for displays whose keys
  // come from standard input.
  int (*wait_keys)(int timeout_ms, int wake_fd, std::uint8_t* keys, int capacity) = nullptr;
  // Gives the place back (closes the window, restores the terminal). Safe
  // when not open.
  void (*close)() = nullptr;
  // Whether open would succeed, without showing anything (the reason on
  // standard error if not). Null: the layer opens and closes it to ask.
  bool (*can_open)() = nullptr;
};

// What this build has, defined with its displays (display_build.cpp
// natively, page/page_display.cpp in a web page): the display that is the
// place itself and is used whatever the settings (the page; null
// natively), the window and the terminal (null where the build has none),
// and the screenshot writer (null where screenshots are not written).
struct DisplayBuild {
  const DisplayInterface* own;
  const DisplayInterface* window;
  const DisplayInterface* terminal;
  bool (*write_screenshot)(const Screen& screen, const std::string& path, bool square_pixels, std::string& error);
};
const DisplayBuild& ThisBuild();

// The displays every build has.
extern const DisplayInterface HeadlessDisplay;

// Tests: the display every later start uses, whatever the settings (null:
// the settings choose again); a display the user closed is forgotten. Not
// while graphics is on.
void UseDisplay(const DisplayInterface* display);

// The title the program gave (SetDisplayTitle), else the executable's name.
std::string DisplayTitle();

// For a line that says the chart is not shown: where it goes instead (the
// screenshot's path, or how to get one) and, where keys come from a
// terminal, that a key is awaited. Begins with "; ".
std::string NotShownWords();

// The screen as 0xRRGGBB pixels, row-major, for displays that show RGB
// (width x height of them; nothing for a screen that is not usable).
void ScreenToRgb(const Screen& screen, std::uint32_t* rgb);

}  // namespace platform
