// SPDX-License-Identifier: GPL-2.0-or-later
// What the window tests ask the X server directly (Xlib): windows found by
// title or by process, their pictures, names, icons and size hints.
#pragma once
#include <X11/Xlib.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/support.h"

namespace e2e {

// A connection of the test's own; null `display` when the server is gone.
// Windows of the programs come and go while the test looks at them: an
// error about one that has just gone is no failure of the test (Xlib's own
// handler would end the test process).
int IgnoreXErrors(Display*, XErrorEvent*);
struct XConnection {
  explicit XConnection(const std::string& name) : display(XOpenDisplay(name.c_str())) {
    XSetErrorHandler(IgnoreXErrors);
  }
  ~XConnection() {
    if (display) XCloseDisplay(display);
  }
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;
  Display* display;
};

// The first top-level window whose WM_NAME is `title` (or, with a window
// manager, the client window inside its frame), or 0.
Window FindWindow(Display* display, const std::string& title);
// The mapped client window of process `pid` (_NET_WM_PID), or 0.
Window FindWindowOfProcess(Display* display, pid_t pid);

// What a window shows, as 0xRRGGBB pixels.
bool GrabWindow(Display* display, Window window, testsupport::Image& image);
bool GrabWindow(const std::string& display_name, const std::string& title, testsupport::Image& image);

std::string WindowName(Display* display, Window window);  // WM_NAME
// _NET_WM_ICON as it is stored: width, height, then ARGB pixels, for each size.
std::vector<unsigned long> WindowIcon(Display* display, Window window);
// The minimum size of WM_NORMAL_HINTS; false where none is given.
bool MinimumSize(Display* display, Window window, int& width, int& height);
// The window's inside size.
bool WindowSize(Display* display, Window window, int& width, int& height);

}  // namespace e2e
