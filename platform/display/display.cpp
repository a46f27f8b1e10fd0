// SPDX-License-Identifier: GPL-2.0-or-later
// The display layer: which display a run gets, graphics start and end, when
// the screen is shown, and the screenshot at each key wait. The displays
// themselves are behind display_interface.h.
#include "platform/display/display.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/display/display_interface.h"
#include "platform/display/display_keys.h"
#include "platform/display/settings.h"
#include "platform/runtime/ending.h"
#include "platform/runtime/executable.h"

namespace platform {
namespace {

// The layer's state: one record, as the kit keeps its own.
struct DisplayLayer {
  bool started = false;
  RenderFn render = nullptr;
  const DisplayInterface* installed = nullptr;  // a test's display
  const DisplayInterface* active = nullptr;     // the open display, while started
  const DisplayInterface* late = nullptr;       // one that may still open (a terminal's late answer)
  bool keys_gone = false;                       // the user closed the display that gave the keys
  bool wait_open = false;                       // a key wait has started and no key was taken since
  Screen frame;                                 // reused, so a refresh allocates nothing
  Screen shown;  // the frame presented last: a refresh that changed nothing sends nothing
  std::chrono::steady_clock::time_point last_present;
  // The display may not show the latest picture: one was sent (the program
  // may go on drawing) or a refresh came too soon. A check that finds the
  // picture shown already clears it, and an idle wait then sleeps.
  bool refresh_owed = false;
  std::string title;  // the program's, for a window
};
DisplayLayer Layer;

// The current picture from its owner; false when the owner gave none usable.
bool RenderFrame() {
  if (!Layer.render) return false;
  Layer.render(Layer.frame);
  return ScreenUsable(Layer.frame);
}

bool SameScreen(const Screen& a, const Screen& b) {
  const std::span<const std::uint8_t> pa = a.pixels.View(), pb = b.pixels.View();
  return a.width == b.width && a.height == b.height && a.two_colour == b.two_colour && a.foreground == b.foreground &&
         a.aspect_x == b.aspect_x && a.aspect_y == b.aspect_y && a.colours == b.colours &&
         std::equal(pa.begin(), pa.end(), pb.begin(), pb.end());
}

bool Shows() { return Layer.active && Layer.active->present; }

// Shows the current picture unless the display shows it already; true when
// the display was sent one that it may not show at once.
bool Present() {
  if (!Shows() || !RenderFrame()) return false;
  if (!(Layer.active->stale && Layer.active->stale()) && SameScreen(Layer.frame, Layer.shown)) {
    Layer.refresh_owed = false;
    return false;
  }
  Layer.shown = Layer.frame;
  Layer.last_present = std::chrono::steady_clock::now();
  Layer.refresh_owed = Layer.active->present(Layer.frame);
  return Layer.refresh_owed;
}

std::chrono::milliseconds PresentInterval() { return std::chrono::milliseconds(Layer.active->present_interval_ms); }

bool PresentDue() { return std::chrono::steady_clock::now() - Layer.last_present >= PresentInterval(); }

// The screen's shape for a display that opens: its size, and its aspect
// and palette as its owner gives them now.
Screen FirstShape(int width, int height) {
  Screen first;
  if (RenderFrame()) {
    first.two_colour = Layer.frame.two_colour;
    first.foreground = Layer.frame.foreground;
    first.aspect_x = Layer.frame.aspect_x;
    first.aspect_y = Layer.frame.aspect_y;
    first.colours = Layer.frame.colours;
  }
  first.width = width;
  first.height = height;
  return first;
}

DisplayOpening OpenOn(const DisplayInterface* display, const Screen& first, bool forced) {
  if (!display) return DisplayRefused;
  const DisplayOpening opening = display->open(first, forced);
  if (opening == DisplayOpened) {
    Layer.active = display;
    Layer.shown = Screen{};
  }
  return opening;
}

// The display a run must have, if the settings (or the build, or a test)
// name one: no other is tried then.
const DisplayInterface* ForcedDisplay(DisplayChoice choice) {
  if (Layer.installed) return Layer.installed;
  if (ThisBuild().own) return ThisBuild().own;
  if (choice == DisplayChoiceWindowOnly) return ThisBuild().window;
  if (choice == DisplayChoiceTerminalOnly) return ThisBuild().terminal;
  return nullptr;
}

DisplayChoice SettingsChoice(const DisplaySettings& settings, bool stdout_terminal) {
  return ChooseDisplay(settings.display, settings.server_named, stdout_terminal);
}

// Headless for want of a terminal on standard output (a pipe, a file) while
// a person may be waiting at the keyboard: one line says so.
void SayNotShown() {
  std::fprintf(stderr, "gainchart: standard output is not a terminal, so the chart is not shown%s\n",
               NotShownWords().c_str());
}

// Opens the display the settings choose; false when a forced one cannot be
// had. Otherwise a window if one opens, else the terminal if it draws
// sixel, else headless.
bool OpenChosen(int width, int height) {
  const DisplaySettings settings = ReadDisplaySettings();
  const bool stdout_terminal = ::isatty(1) == 1;
  const DisplayChoice choice = SettingsChoice(settings, stdout_terminal);
  const DisplayInterface* forced = ForcedDisplay(choice);
  // Only a display that shows the screen needs its first shape: rendering
  // it copies the whole frame, which headless would never look at.
  const bool may_show = forced || choice == DisplayChoiceWindow || choice == DisplayChoiceTerminal;
  const Screen first = may_show ? FirstShape(width, height) : Screen{};
  if (forced) return OpenOn(forced, first, true) == DisplayOpened;
  const DisplayBuild& build = ThisBuild();
  if (choice == DisplayChoiceWindow && OpenOn(build.window, first, false) == DisplayOpened) return true;
  if (choice == DisplayChoiceWindow || choice == DisplayChoiceTerminal) {
    const DisplayOpening opening = OpenOn(build.terminal, first, false);
    if (opening == DisplayOpened) return true;
    if (opening == DisplayLater) Layer.late = build.terminal;
  }
  const bool headless_asked = settings.display && std::strcmp(settings.display, "headless") == 0;
  if (!stdout_terminal && !headless_asked && ::isatty(0)) SayNotShown();
  return OpenOn(&HeadlessDisplay, first, true) == DisplayOpened;
}

void StopOnEnding() {
  // A signal ending may have interrupted the display's own calls: leave the
  // window to the display server, which removes it when the process ends.
  if (EndingBySignal()) return;
  DisplayStop();
}

}  // namespace

void SetDisplayTitle(const char* title) { Layer.title = title ? title : ""; }

std::string DisplayTitle() {
  if (!Layer.title.empty()) return Layer.title;
  const std::string path = ExecutablePath();
  if (path.empty()) return "gainchart";
  return path.substr(path.rfind('/') + 1);
}

std::string NotShownWords() {
  const char* shot = ReadDisplaySettings().screenshot;
  std::string words = shot ? std::string("; the chart goes to ") + shot + " as a PNG"
                           : "; set GAINCHART_SCREENSHOT=chart.png to get the chart as a PNG";
  if (::isatty(0)) words += "; press a key to end";
  return words;
}

DisplayChoice ChooseDisplay(const char* setting, bool server, bool stdout_terminal) {
  if (setting && std::strcmp(setting, "headless") == 0) return DisplayChoiceHeadless;
  if (setting && std::strcmp(setting, "window") == 0) return DisplayChoiceWindowOnly;
  if (setting && std::strcmp(setting, "terminal") == 0) return DisplayChoiceTerminalOnly;
  if (server) return DisplayChoiceWindow;
  return stdout_terminal ? DisplayChoiceTerminal : DisplayChoiceHeadless;
}

DisplayChoice ChooseDisplay(const char* setting, const char* x_display, const char* wayland_display,
                            bool stdout_terminal) {
  return ChooseDisplay(setting, DisplayServerNamed(x_display, wayland_display), stdout_terminal);
}

void UseDisplay(const DisplayInterface* display) {
  Layer.installed = display;
  Layer.keys_gone = false;
}

bool DisplayStart(int width, int height, RenderFn render) {
  if (width <= 0 || height <= 0 || width > MaxScreenSide || height > MaxScreenSide || !render) return false;
  Layer.render = render;
  if (!Layer.started) {
    if (Layer.keys_gone) {
      Layer.active = &HeadlessDisplay;  // closed by the user: the run goes on headless
    } else if (!OpenChosen(width, height)) {
      Layer.render = nullptr;
      return false;
    }
  }
  Layer.started = true;
  Layer.wait_open = false;
  AddCleanup(StopOnEnding);
  // A window shows from the start; a terminal gets its first picture at the
  // first wait or refresh, once something is drawn: no blank picture first.
  if (Layer.active->can & DisplayCanWindow) Present();
  return true;
}

bool DisplayCanBeHad(int width, int height, RenderFn render) {
  if (Layer.started) return true;
  const DisplayInterface* forced = ForcedDisplay(SettingsChoice(ReadDisplaySettings(), false));
  if (!forced) return true;  // headless at worst
  if (forced->can_open) return forced->can_open();
  const bool started = DisplayStart(width, height, render);
  DisplayStop();
  return started;
}

void DisplayStop() {
  if (Layer.active) Layer.active->close();
  Layer.active = nullptr;
  Layer.late = nullptr;
  Layer.started = false;
  Layer.render = nullptr;
  Layer.wait_open = false;
  RemoveCleanup(StopOnEnding);
}

bool DisplayActive() { return Layer.started; }
const char* DisplayName() { return Layer.started && Layer.active ? Layer.active->name : ""; }

void DisplayRefresh() {
  if (!Shows()) return;
  if (!PresentDue()) {
    Layer.refresh_owed = true;
    return;
  }
  Present();
}

void DisplayWaitStarts() {
  if (!Layer.started) return;
  if (Layer.wait_open) return;  // a test loop keeps it up to date through DisplayService (a window's wait does)
  Layer.wait_open = true;
  Present();
  const DisplaySettings settings = ReadDisplaySettings();
  const char* path = settings.screenshot;
  if (!path || !ThisBuild().write_screenshot) return;
  std::string error;
  if (!RenderFrame()) error = "the screen has no usable size";
  else if (ThisBuild().write_screenshot(Layer.frame, path, settings.screenshot_square, error)) return;
  std::fprintf(stderr, "gainchart: screenshot %s not written: %s\n", path, error.c_str());
}

int DisplayService(bool* drew) {
  if (drew) *drew = false;
  if (!Layer.started || Layer.active->wait_keys) return -1;  // such a display is served in its own wait
  bool sent = false;
  if (Layer.late && Layer.late->opened_late && Layer.late->opened_late()) {
    Layer.active = Layer.late;
    Layer.late = nullptr;
    Layer.shown = Screen{};
    sent = Present();
  } else if (!Shows()) {
    return -1;
  } else if (PresentDue()) {
    sent = Present();
  } else if (Layer.refresh_owed || (Layer.active->stale && Layer.active->stale())) {
    // Too soon after the last picture (a storm of resizes or continues
    // too): the current one once the interval has passed.
    const auto left = PresentInterval() - (std::chrono::steady_clock::now() - Layer.last_present);
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count()) + 1;
  }
  if (drew) *drew = sent;
  return -1;
}

void DisplayKeyTaken() { Layer.wait_open = false; }

bool DisplayGivesKeys() { return (Layer.active && (Layer.active->can & DisplayCanKeys)) || Layer.keys_gone; }

int DisplayWaitKeys(int timeout_ms, std::uint8_t* keys, int capacity) {
  if (Layer.keys_gone) return -1;
  if (!Layer.active || !Layer.active->wait_keys) return 0;
  // A test loop that finds no key and leaves the screen as it was does
  // nothing but wait: its test sleeps until an event instead of waking it
  // again and again. A screen that changed is shown, and the loop keeps
  // its short sleeps.
  if (timeout_ms > 0) {
    if (!RenderFrame() || SameScreen(Layer.frame, Layer.shown)) timeout_ms = -1;
    else Present();
  }
  // A signal that ends the run wakes the wait, which ends it here, outside
  // the handler, with the display closed as on any other ending.
  SignalWaitBegins();
  const int n = Layer.active->wait_keys(timeout_ms, EndingWakeFd(), keys, capacity);
  SignalWaitEnds();
  EndIfSignalled();
  if (n < 0) {
    // The user closed the window (or its display server went away): the
    // run goes on headless, and every later key wait ends at once.
    Layer.active->close();
    Layer.active = &HeadlessDisplay;
    Layer.keys_gone = true;
    return -1;
  }
  if (PresentDue()) Present();
  return n;
}

}  // namespace platform
