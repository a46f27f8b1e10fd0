// SPDX-License-Identifier: GPL-2.0-or-later
// What the display and the window module (gainchart-window.so, the only
// code that links SDL2) say to each other. The module knows RGB frames and
// keys only, nothing of colour numbers or modes.
#pragma once
#include <cstdint>

namespace platform {

// 2: the wait takes a descriptor that ends it and may last until an event;
// open takes the scaling mode and shows the window once, fully set up;
// can_open asks without a window.
// 3: open says whether a failure is to be told (the display server answered
// but no window can be shown there).
constexpr int WindowModuleVersion = 3;

// What open says.
enum WindowOpening {
  WindowRefused = 0,  // no window here (no server answers): the reason is for a forced window only
  WindowOpened = 1,
  WindowFailed = 2,  // a server answered but cannot show the window: the reason is to be told
};

struct WindowModule {
  int version;
  // Opens the window titled `title` for frames of width x height with the
  // pixel aspect aspect_x : aspect_y, scaled as `scale` says (0 sharp,
  // 1 nearest, 2 integer: see scale/scale.h). It is sized for the desktop's
  // work area, given its icon and minimum size, mapped once and given its
  // first picture. A WindowOpening; the reason of a failure in `error`.
  int (*open)(const char* title, int width, int height, int aspect_x, int aspect_y, int scale, char* error,
              int error_size);
  // Shows a frame of 0xRRGGBB pixels; a new size or aspect reshapes the
  // window. Called only when the frame changed: the window redraws itself
  // when it is exposed, resized or toggled.
  void (*present)(const std::uint32_t* rgb, int width, int height, int aspect_x, int aspect_y);
  // Handles the window's events, waiting up to timeout_ms for a key (0: only
  // pending events; below 0: no time limit). The wait sleeps in poll(2) on
  // the display connection and on wake_fd (-1: none), and ends as soon as
  // wake_fd is readable (it is not read). DOS key codes go into keys.
  // Returns their number, or -1 once the user has closed the window or its
  // display connection was lost (the window is then to be closed; it talks
  // to the display server no more).
  int (*poll)(int timeout_ms, int wake_fd, std::uint8_t* keys, int capacity);
  void (*close)();
  // Whether a window could open (the display server answers), without
  // showing one. False with a reason in `error`.
  bool (*can_open)(char* error, int error_size);
};

}  // namespace platform

// The module's one exported symbol.
#define GAINCHART_WINDOW_ENTRY "GainchartWindowModule"
extern "C" const platform::WindowModule* GainchartWindowModule();
