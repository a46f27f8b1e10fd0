// SPDX-License-Identifier: GPL-2.0-or-later
// The page display: in a web page the screen is a canvas of the page and
// the keys come from the page. The page's script provides three functions
// on the module (see web/page.js): gainchartPresent, gainchartKeys and
// gainchartWaitKeys.
#include <emscripten.h>

#include <cstdint>
#include <vector>

#include "platform/display/display_interface.h"

namespace {

// The page's side is JavaScript, which clang-format would reflow as C++.
// clang-format off
// A frame of 0xRRGGBB pixels to the page's canvas, at one canvas pixel per
// screen pixel; the page scales it for the eye.
EM_JS(void, PagePresent, (const std::uint32_t* rgb, int width, int height, int aspect_x, int aspect_y), {
  Module["gainchartPresent"](HEAPU32.subarray(rgb >> 2, (rgb >> 2) + width * height), width, height, aspect_x,
                             aspect_y);
});

// Moves up to `capacity` queued key codes into `keys`; their number, or -1
// once the page has given up this run (a new run started).
EM_JS(int, PageTakeKeys, (std::uint8_t* keys, int capacity), {
  const taken = Module["gainchartKeys"](capacity);
  if (taken === null) return -1;
  HEAPU8.set(taken, keys);
  return taken.length;
});

// Sleeps until a key is queued or the run is given up; the browser goes on
// meanwhile.
EM_ASYNC_JS(void, PageWaitKeys, (), { await Module["gainchartWaitKeys"](); });
// clang-format on

std::vector<std::uint32_t> FrameRgb;  // reused, so a present allocates nothing

platform::DisplayOpening Open(const platform::Screen&, bool) { return platform::DisplayOpened; }

bool Present(const platform::Screen& screen) {
  FrameRgb.resize(static_cast<std::size_t>(screen.width) * static_cast<std::size_t>(screen.height));
  platform::ScreenToRgb(screen, FrameRgb.data());
  PagePresent(FrameRgb.data(), screen.width, screen.height, screen.aspect_x, screen.aspect_y);
  return false;  // shown at once
}

// Any wait that may last sleeps until a key comes: a tab that woke up every
// few milliseconds would not be idle. A test that found no key twice in a
// row is such a wait, as neither program works between its tests. A page
// gets no signals, so there is no descriptor to watch.
int WaitKeys(int timeout_ms, int, std::uint8_t* keys, int capacity) {
  const int n = PageTakeKeys(keys, capacity);
  if (n != 0 || timeout_ms == 0) return n;
  PageWaitKeys();
  return PageTakeKeys(keys, capacity);
}

// The canvas keeps the last picture, as the page shows the run's end below it.
void Close() {}

bool CanOpen() { return true; }

}  // namespace

namespace platform {

// The canvas is the page's window: shown from the start.
const DisplayInterface PageDisplay = {
    .version = DisplayInterfaceVersion,
    .name = "page",
    .can = DisplayCanWindow | DisplayCanPicture | DisplayCanKeys,
    .present_interval_ms = 16,
    .open = Open,
    .present = Present,
    .wait_keys = WaitKeys,
    .close = Close,
    .can_open = CanOpen,
};

// The page is the only display, whatever the settings; a page writes no
// files (its "Save as PNG" saves the canvas).
const DisplayBuild& ThisBuild() {
  static constexpr DisplayBuild Page = {&PageDisplay, nullptr, nullptr, nullptr};
  return Page;
}

}  // namespace platform
