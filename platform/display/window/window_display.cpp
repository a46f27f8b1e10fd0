// SPDX-License-Identifier: GPL-2.0-or-later
// The window display: frames of colour numbers to the window module as RGB,
// its keys back.
#include "platform/display/window/window_display.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/display/scale/scale.h"
#include "platform/display/settings.h"
#include "platform/display/window_loader.h"

namespace platform {
namespace {

const WindowModule* Window = nullptr;  // the open window, if any
std::vector<std::uint32_t> FrameRgb;   // reused, so a present allocates nothing

bool ServerNamed() { return ReadDisplaySettings().server_named; }

constexpr char NoServer[] = "gainchart: no window can open: neither DISPLAY nor WAYLAND_DISPLAY is set\n";

// The window's title: the one the program gave.
std::string WindowTitle() { return DisplayTitle(); }

// A window shaped for the first screen. A window module that cannot be
// loaded is told even when the window was not asked for: a desktop user
// would otherwise see no window and no reason.
DisplayOpening Open(const Screen& first, bool forced) {
  if (!ServerNamed()) {
    if (forced) std::fputs(NoServer, stderr);
    return DisplayRefused;
  }
  std::string error;
  const WindowModule* module = LoadWindowModule(error);
  static bool told = false;  // once a run, however often graphics start
  if (!module && !forced && !told) {
    std::fprintf(stderr, "gainchart: no window: %s\n", error.c_str());
    told = true;
  }
  char reason[256] = "";
  int opening = WindowRefused;
  if (module) {
    const int scale = display_scale::ParseScaleMode(ReadDisplaySettings().scale);
    opening = module->open(WindowTitle().c_str(), first.width, first.height, first.aspect_x, first.aspect_y, scale,
                           reason, sizeof reason);
    if (opening == WindowOpened) {
      Window = module;
      return DisplayOpened;
    }
    error = reason;
  }
  // A server that answers but shows no window is told as a missing module
  // is: the run goes on on the terminal or headless.
  if (forced) std::fprintf(stderr, "gainchart: no window can open: %s\n", error.c_str());
  else if (opening == WindowFailed) std::fprintf(stderr, "gainchart: no window: %s\n", error.c_str());
  return DisplayRefused;
}

bool Present(const Screen& screen) {
  if (!Window) return false;
  FrameRgb.resize(static_cast<std::size_t>(screen.width) * static_cast<std::size_t>(screen.height));
  ScreenToRgb(screen, FrameRgb.data());
  Window->present(FrameRgb.data(), screen.width, screen.height, screen.aspect_x, screen.aspect_y);
  return false;  // shown at once
}

int WaitKeys(int timeout_ms, int wake_fd, std::uint8_t* keys, int capacity) {
  return Window ? Window->poll(timeout_ms, wake_fd, keys, capacity) : -1;
}

void Close() {
  if (Window) Window->close();
  Window = nullptr;
}

// Asks the module and the display server, showing no window.
bool CanOpen() {
  if (!ServerNamed()) {
    std::fputs(NoServer, stderr);
    return false;
  }
  std::string error;
  const WindowModule* module = LoadWindowModule(error);
  char reason[256] = "";
  if (module && module->can_open(reason, sizeof reason)) return true;
  std::fprintf(stderr, "gainchart: no window can open: %s\n", module ? reason : error.c_str());
  return false;
}

}  // namespace

// A desktop draws a window quickly: about 60 pictures a second at most.
const DisplayInterface WindowDisplay = {
    .version = DisplayInterfaceVersion,
    .name = "window",
    .can = DisplayCanWindow | DisplayCanPicture | DisplayCanKeys,
    .present_interval_ms = 16,
    .open = Open,
    .present = Present,
    .wait_keys = WaitKeys,
    .close = Close,
    .can_open = CanOpen,
};

}  // namespace platform
