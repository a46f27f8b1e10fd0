// SPDX-License-Identifier: GPL-2.0-or-later
// What the window module asks the desktop beside SDL: whether SDL's video
// start can succeed on the Wayland compositor named, the display
// connection's descriptor and its loss, and whether the window manager
// does full screen. libX11 and libwayland-client are SDL's, looked up when
// SDL has loaded them (the Wayland check loads libwayland-client itself).
#pragma once
#include <SDL2/SDL.h>

namespace window_desktop {

// Whether SDL will start its Wayland driver: SDL_VIDEODRIVER names it, or
// WAYLAND_DISPLAY is set and DISPLAY is not.
bool WaylandChosen();

// For a Wayland start: whether the compositor answers and offers what SDL
// needs to start (SDL 2.26 crashes on one without an input seat, as
// weston's headless backend and kiosk compositors are). False with the
// reason for the user in `error`.
bool WaylandUsable(char* error, int error_size);

// Hints for SDL's video start: libdecor (Wayland title bars) only where a
// plugin of it is installed, since without one it only prints two lines
// and draws none.
void HintsBeforeStart();

// After the window is made: its display connection's descriptor (-1 where
// it is unknown), and on X11 a broken connection marks *lost instead of
// ending the process (libX11 1.7 and later), and the focus that the server
// refuses while a window manager starts is no error.
int WatchConnection(SDL_Window* window, bool* lost);
void UnwatchConnection();

// On X11, maps the window and waits until it is mapped, asking again each
// second: a window manager that is still starting may lose the request,
// and SDL's own show would then wait for ever. False when it is not mapped
// within `limit_ms`, or the connection broke. Elsewhere true at once (SDL
// shows the window).
bool MapBeforeShow(SDL_Window* window, int limit_ms, const bool* lost);

// Whether the window manager does full screen (_NET_WM_STATE_FULLSCREEN in
// _NET_SUPPORTED on X11; the compositor does it on Wayland).
bool FullScreenSupported(SDL_Window* window);

// What the window manager's frame adds around the window on each side (0
// where there is none, or off X11), read from the windows themselves: twm
// and others do not say it in _NET_FRAME_EXTENTS.
void FrameExtents(SDL_Window* window, int& left, int& top, int& right, int& bottom);

}  // namespace window_desktop
