// SPDX-License-Identifier: GPL-2.0-or-later
// The window display: the screen in a window of the desktop, drawn by the
// window module (gainchart-window.so, see window_module.h), which is loaded
// only when a window opens. A window is tried only where a display server
// is named (DISPLAY or WAYLAND_DISPLAY). GAINCHART_SCALE=sharp, nearest or
// integer says how it scales the screen (scale/scale.h).
#pragma once
#include "platform/display/display_interface.h"

namespace platform {

extern const DisplayInterface WindowDisplay;

}  // namespace platform
