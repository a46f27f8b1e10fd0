// What the display and the window module (gainchart-window.so, the only
// code that links SDL2) say to each other. The module knows RGB frames and
// keys only, nothing of colour numbers or modes.
#pragma once
#include <cstdint>

namespace platform {

constexpr int WindowModuleVersion = 1;

struct WindowModule {
  int version;
  // Opens the window titled `title` for frames of width x height with the
  // pixel aspect aspect_x : aspect_y. False with a reason in `error`.
  bool (*open)(const char* title, int width, int height, int aspect_x, int aspect_y, char* error,
               int error_size);
  // Shows a frame of 0xRRGGBB pixels; a new size or aspect reshapes the window.
  void (*present)(const std::uint32_t* rgb, int width, int height, int aspect_x, int aspect_y);
  // Handles the window's events for up to timeout_ms (0: only pending ones);
  // DOS key codes go into keys. Returns their number, or -1 once the user
  // has closed the window or its display connection was lost (the window is
  // then to be closed; it talks to the display server no more).
  int (*poll)(int timeout_ms, std::uint8_t* keys, int capacity);
  void (*close)();
};

}  // namespace platform

// The module's one exported symbol.
#define GAINCHART_WINDOW_ENTRY "GainchartWindowModule"
extern "C" const platform::WindowModule* GainchartWindowModule();
