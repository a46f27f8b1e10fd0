// SPDX-License-Identifier: GPL-2.0-or-later
// What the native build has: the window, the terminal and headless, and
// PNG screenshots.
#include "platform/display/display_interface.h"
#include "platform/display/screenshot.h"
#include "platform/display/terminal/terminal_display.h"
#include "platform/display/window/window_display.h"

namespace platform {
namespace {

bool Screenshot(const Screen& screen, const std::string& path, bool square_pixels, std::string& error) {
  static Screen square;  // reused, so a wait allocates nothing after the first
  return WriteScreenshot(square_pixels ? AspectScreen(screen, square) : screen, path, error);
}

constexpr DisplayBuild Native = {nullptr, &WindowDisplay, &TerminalDisplay, Screenshot};

}  // namespace

const DisplayBuild& ThisBuild() { return Native; }

}  // namespace platform
