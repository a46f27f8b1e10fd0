// SPDX-License-Identifier: GPL-2.0-or-later
// The display's settings, read from the environment here and nowhere else
// (the window module reads only SDL's own): each call reads them afresh,
// so a test that changes one sees it at the next graphics start.
#pragma once

namespace platform {

struct DisplaySettings {
  const char* display = nullptr;         // GAINCHART_DISPLAY: window, terminal, headless, or unset (null)
  bool server_named = false;             // DISPLAY or WAYLAND_DISPLAY names a display server
  const char* screenshot = nullptr;      // GAINCHART_SCREENSHOT, null when unset or empty
  bool screenshot_square = false;        // GAINCHART_SCREENSHOT_SCALE=aspect
  const char* scale = nullptr;           // GAINCHART_SCALE, the window's scaling rule
  const char* ssh_connection = nullptr;  // SSH_CONNECTION and SSH_TTY: the terminal is far away
  const char* ssh_tty = nullptr;
};
DisplaySettings ReadDisplaySettings();

// Whether a display server is named: the one place that decides it.
bool DisplayServerNamed(const char* x_display, const char* wayland_display);

}  // namespace platform
