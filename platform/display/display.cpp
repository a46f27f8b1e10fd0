// The display: which one a run gets, graphics start and end, the screen
// shown in the window or the terminal or kept headless, and the screenshot
// at each key wait.
#include "platform/display/display.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "platform/display/screenshot.h"
#include "platform/display/sixel/terminal_display.h"
#include "platform/display/window/scale.h"
#include "platform/display/window_loader.h"
#include "platform/runtime/ending.h"
#include "platform/runtime/executable.h"

namespace platform {
namespace {

bool Started = false;
RenderFn Render = nullptr;
const WindowModule* Window = nullptr;  // the open window, if any
bool WindowClosedByUser = false;
bool WaitOpen = false;  // a key wait has started and no key was taken since
Screen Frame;           // reused, so a refresh allocates nothing
Screen ShotFrame;       // the screenshot at square pixels, when asked for
Screen Shown;           // the frame the window shows: a refresh that changed nothing sends nothing
std::vector<std::uint32_t> FrameRgb;
std::chrono::steady_clock::time_point LastPresent;
// The terminal may not show the latest picture: one was sent (the program
// may go on drawing) or a refresh came too soon. A check that finds the
// picture shown already clears it, and an idle wait then sleeps.
bool RefreshOwed = false;

bool Named(const char* value) { return value && *value; }

bool ScreenshotScaleAspect() {
  const char* value = std::getenv("GAINCHART_SCREENSHOT_SCALE");
  return value && std::strcmp(value, "aspect") == 0;
}

// The current picture from its owner; false when the owner gave none usable.
bool RenderFrame() {
  if (!Render) return false;
  Render(Frame);
  return ScreenUsable(Frame);
}

bool SameScreen(const Screen& a, const Screen& b) {
  return a.width == b.width && a.height == b.height && a.two_colour == b.two_colour &&
         a.foreground == b.foreground && a.aspect_x == b.aspect_x && a.aspect_y == b.aspect_y &&
         a.colours == b.colours && a.pixels == b.pixels;
}

// Shows the current picture; true when the terminal was sent one.
bool Present() {
  if ((!Window && !TerminalDisplayOn()) || !RenderFrame()) return false;
  if (TerminalDisplayOn()) {
    LastPresent = std::chrono::steady_clock::now();
    RefreshOwed = TerminalDisplayShow(Frame);
    return RefreshOwed;
  }
  if (SameScreen(Frame, Shown)) return false;
  Shown = Frame;
  const std::size_t count = static_cast<std::size_t>(Frame.width) * static_cast<std::size_t>(Frame.height);
  FrameRgb.resize(count);
  for (std::size_t i = 0; i < count; ++i) FrameRgb[i] = ScreenRgb(Frame, Frame.pixels[i]);
  Window->present(FrameRgb.data(), Frame.width, Frame.height, Frame.aspect_x, Frame.aspect_y);
  LastPresent = std::chrono::steady_clock::now();
  return false;
}

// A terminal, perhaps at the end of a slow line, is drawn less often than a window.
std::chrono::milliseconds PresentInterval() { return std::chrono::milliseconds(TerminalDisplayOn() ? 100 : 16); }

bool PresentDue() { return std::chrono::steady_clock::now() - LastPresent >= PresentInterval(); }

std::string ProgramName() {
  const std::string path = ExecutablePath();
  if (path.empty()) return "gainchart";
  return path.substr(path.rfind('/') + 1);
}

// The window's title: the program and the chart it shows.
std::string WindowTitle() {
  const std::string program = ProgramName();
  if (program == "gainplot") return "gainplot: Weight Gain";
  if (program == "normchart") return "normchart: Normal Weight Gain";
  return program;
}

// A window shaped for the first screen; false (with the reason on standard
// error when the window was asked for) if none opens. A window module that
// cannot be loaded is reported even when the window was not asked for: a
// desktop user would otherwise see no window and no reason.
bool OpenWindow(int width, int height, bool forced) {
  std::string error;
  const WindowModule* module = LoadWindowModule(error);
  static bool told = false;  // once a run, however often graphics start
  if (!module && !forced && !told) {
    std::fprintf(stderr, "gainchart: no window: %s\n", error.c_str());
    told = true;
  }
  char reason[256] = "";
  int ax = 1, ay = 1;
  if (RenderFrame()) {
    ax = Frame.aspect_x;
    ay = Frame.aspect_y;
  }
  if (module) {
    const int scale = window_scale::ParseScaleMode(std::getenv("GAINCHART_SCALE"));
    if (module->open(WindowTitle().c_str(), width, height, ax, ay, scale, reason, sizeof reason)) {
      Window = module;
      Shown = Screen{};
      return true;
    }
    error = reason;
  }
  if (forced) std::fprintf(stderr, "gainchart: no window can open: %s\n", error.c_str());
  return false;
}

// The display the settings choose; false when a forced one cannot be had.
bool OpenChosen(int width, int height) {
#ifdef __EMSCRIPTEN__
  return OpenWindow(width, height, true);  // in a web page its canvas is the window
#endif
  const char* x_display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const DisplayChoice choice = ChooseDisplay(std::getenv("GAINCHART_DISPLAY"), x_display, wayland, ::isatty(1) == 1);
  switch (choice) {
    case DisplayChoiceHeadless:
      return true;
    case DisplayChoiceWindowOnly:
      if (Named(x_display) || Named(wayland)) return OpenWindow(width, height, true);
      std::fprintf(stderr, "gainchart: no window can open: neither DISPLAY nor WAYLAND_DISPLAY is set\n");
      return false;
    case DisplayChoiceTerminalOnly:
      return TerminalDisplayOpen(true);
    case DisplayChoiceWindow:
      if (OpenWindow(width, height, false)) return true;
      [[fallthrough]];
    case DisplayChoiceTerminal:
      TerminalDisplayOpen(false);  // headless unless the terminal draws sixel
      return true;
  }
  return true;
}

void StopOnEnding() {
  // A signal ending may have interrupted the window's own calls: leave the
  // window to the display server, which removes it when the process ends.
  if (EndingBySignal()) return;
  DisplayStop();
}

}  // namespace

DisplayChoice ChooseDisplay(const char* setting, const char* x_display, const char* wayland_display,
                            bool stdout_terminal) {
  if (setting && std::strcmp(setting, "headless") == 0) return DisplayChoiceHeadless;
  const bool server = Named(x_display) || Named(wayland_display);
  if (setting && std::strcmp(setting, "window") == 0) return DisplayChoiceWindowOnly;
  if (setting && std::strcmp(setting, "terminal") == 0) return DisplayChoiceTerminalOnly;
  if (server) return DisplayChoiceWindow;
  return stdout_terminal ? DisplayChoiceTerminal : DisplayChoiceHeadless;
}

bool DisplayStart(int width, int height, RenderFn render) {
  if (width <= 0 || height <= 0 || width > MaxScreenSide || height > MaxScreenSide || !render) return false;
  Render = render;
  if (!Started && !WindowClosedByUser) {
    if (!OpenChosen(width, height)) {
      Render = nullptr;
      return false;
    }
  }
  Started = true;
  WaitOpen = false;
  AddCleanup(StopOnEnding);
  // The terminal gets its first picture at the first wait or refresh, once
  // something is drawn: no blank picture first.
  if (!TerminalDisplayOn()) Present();
  return true;
}

bool DisplayCanStart(int width, int height, RenderFn render) {
  if (Started) return true;
  const char* x_display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (ChooseDisplay(std::getenv("GAINCHART_DISPLAY"), x_display, wayland) == DisplayChoiceWindowOnly &&
      (Named(x_display) || Named(wayland))) {
    std::string error;
    const WindowModule* module = LoadWindowModule(error);
    char reason[256] = "";
    if (module && module->can_open(reason, sizeof reason)) return true;
    std::fprintf(stderr, "gainchart: no window can open: %s\n", module ? reason : error.c_str());
    return false;
  }
  const bool started = DisplayStart(width, height, render);
  DisplayStop();
  return started;
}

void DisplayStop() {
  TerminalDisplayClose();
  if (Window) Window->close();
  Window = nullptr;
  Started = false;
  Render = nullptr;
  WaitOpen = false;
  RemoveCleanup(StopOnEnding);
}

bool DisplayActive() { return Started; }
bool DisplayInWindow() { return Window != nullptr; }
bool DisplayInTerminal() { return TerminalDisplayOn(); }

void DisplayRefresh() {
  if (!Window && !TerminalDisplayOn()) return;
  if (!PresentDue()) {
    RefreshOwed = true;
    return;
  }
  Present();
}

void DisplayWaitStarts() {
  if (!Started) return;
  if (WaitOpen) return;  // a test loop keeps it up to date through DisplayService (a window's poll does)
  WaitOpen = true;
  Present();
  const char* path = std::getenv("GAINCHART_SCREENSHOT");
  if (!Named(path)) return;
  std::string error;
  if (!RenderFrame())
    error = "the screen has no usable size";
  else if (WriteScreenshot(ScreenshotScaleAspect() ? AspectScreen(Frame, ShotFrame) : Frame, path, error))
    return;
  std::fprintf(stderr, "gainchart: screenshot %s not written: %s\n", path, error.c_str());
}

int DisplayService(bool* drew) {
  if (drew) *drew = false;
  if (!Started || Window) return -1;
  bool sent = false;
  if (!TerminalDisplayOn()) {
    if (!TerminalDisplayOpenedLate()) return -1;
    sent = Present();
  } else if (PresentDue() || TerminalDisplayStale()) {
    sent = Present();
  } else if (RefreshOwed) {
    const auto left = PresentInterval() - (std::chrono::steady_clock::now() - LastPresent);
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count()) + 1;
  }
  if (drew) *drew = sent;
  return -1;
}

void DisplayKeyTaken() { WaitOpen = false; }

bool DisplayKeysFromWindow() { return Window != nullptr || WindowClosedByUser; }

int DisplayWindowKeys(int timeout_ms, std::uint8_t* keys, int capacity) {
  if (WindowClosedByUser) return -1;
  if (!Window) return 0;
  // A test loop that finds no key and leaves the screen as it was does
  // nothing but wait: its test sleeps until an event instead of waking it
  // again and again. A screen that changed is shown, and the loop keeps
  // its short sleeps.
  if (timeout_ms > 0) {
    if (!RenderFrame() || SameScreen(Frame, Shown)) timeout_ms = -1;
    else Present();
  }
  // A signal that ends the run wakes the wait, which ends it here, outside
  // the handler, with the window closed as on any other ending.
  SignalWaitBegins();
  const int n = Window->poll(timeout_ms, EndingWakeFd(), keys, capacity);
  SignalWaitEnds();
  EndIfSignalled();
  if (n < 0) {
    // The user closed the window (or its display server went away): the
    // run goes on headless, and every later key wait ends at once.
    Window->close();
    Window = nullptr;
    WindowClosedByUser = true;
    return -1;
  }
  if (PresentDue()) Present();
  return n;
}

}  // namespace platform
