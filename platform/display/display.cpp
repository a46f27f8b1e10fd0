// SPDX-License-Identifier: GPL-2.0-or-later
// The display layer: which display a run gets, graphics start and end, when
// the screen is shown, and the screenshot at each key wait. The displays
// themselves are behind display_interface.h.
#include "platform/display/display.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/display/display_interface.h"
#include "platform/display/display_keys.h"
#include "platform/runtime/ending.h"
#include "platform/runtime/executable.h"

namespace platform {
namespace {

bool Started = false;
RenderFn Render = nullptr;
const DisplayInterface* Installed = nullptr;  // a test's display
const DisplayInterface* Active = nullptr;     // the open display, while started
const DisplayInterface* Late = nullptr;       // one that may still open (a terminal's late answer)
bool KeysGone = false;                        // the user closed the display that gave the keys
bool WaitOpen = false;                        // a key wait has started and no key was taken since
Screen Frame;                                 // reused, so a refresh allocates nothing
Screen Shown;                                 // the frame presented last: a refresh that changed nothing sends nothing
std::chrono::steady_clock::time_point LastPresent;
// The display may not show the latest picture: one was sent (the program
// may go on drawing) or a refresh came too soon. A check that finds the
// picture shown already clears it, and an idle wait then sleeps.
bool RefreshOwed = false;
std::string Title;  // the program's, for a window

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
  return a.width == b.width && a.height == b.height && a.two_colour == b.two_colour && a.foreground == b.foreground &&
         a.aspect_x == b.aspect_x && a.aspect_y == b.aspect_y && a.colours == b.colours && a.pixels == b.pixels;
}

bool Shows() { return Active && Active->present; }

// Shows the current picture unless the display shows it already; true when
// the display was sent one that it may not show at once.
bool Present() {
  if (!Shows() || !RenderFrame()) return false;
  if (!(Active->stale && Active->stale()) && SameScreen(Frame, Shown)) {
    RefreshOwed = false;
    return false;
  }
  Shown = Frame;
  LastPresent = std::chrono::steady_clock::now();
  RefreshOwed = Active->present(Frame);
  return RefreshOwed;
}

std::chrono::milliseconds PresentInterval() { return std::chrono::milliseconds(Active->present_interval_ms); }

bool PresentDue() { return std::chrono::steady_clock::now() - LastPresent >= PresentInterval(); }

// The screen's shape for a display that opens: its size, and its aspect
// and palette as its owner gives them now.
Screen FirstShape(int width, int height) {
  Screen first;
  if (RenderFrame()) {
    first.two_colour = Frame.two_colour;
    first.foreground = Frame.foreground;
    first.aspect_x = Frame.aspect_x;
    first.aspect_y = Frame.aspect_y;
    first.colours = Frame.colours;
  }
  first.width = width;
  first.height = height;
  return first;
}

DisplayOpening OpenOn(const DisplayInterface* display, const Screen& first, bool forced) {
  if (!display) return DisplayRefused;
  const DisplayOpening opening = display->open(first, forced);
  if (opening == DisplayOpened) {
    Active = display;
    Shown = Screen{};
  }
  return opening;
}

// The display a run must have, if the settings (or the build, or a test)
// name one: no other is tried then.
const DisplayInterface* ForcedDisplay(DisplayChoice choice) {
  if (Installed) return Installed;
  if (ThisBuild().own) return ThisBuild().own;
  if (choice == DisplayChoiceWindowOnly) return ThisBuild().window;
  if (choice == DisplayChoiceTerminalOnly) return ThisBuild().terminal;
  return nullptr;
}

DisplayChoice SettingsChoice(bool stdout_terminal) {
  return ChooseDisplay(std::getenv("GAINCHART_DISPLAY"), std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"),
                       stdout_terminal);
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
  const Screen first = FirstShape(width, height);
  const bool stdout_terminal = ::isatty(1) == 1;
  const DisplayChoice choice = SettingsChoice(stdout_terminal);
  if (const DisplayInterface* forced = ForcedDisplay(choice)) return OpenOn(forced, first, true) == DisplayOpened;
  const DisplayBuild& build = ThisBuild();
  if (choice == DisplayChoiceWindow && OpenOn(build.window, first, false) == DisplayOpened) return true;
  if (choice == DisplayChoiceWindow || choice == DisplayChoiceTerminal) {
    const DisplayOpening opening = OpenOn(build.terminal, first, false);
    if (opening == DisplayOpened) return true;
    if (opening == DisplayLater) Late = build.terminal;
  }
  const char* setting = std::getenv("GAINCHART_DISPLAY");
  const bool headless_asked = setting && std::strcmp(setting, "headless") == 0;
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

void SetDisplayTitle(const char* title) { Title = title ? title : ""; }

std::string DisplayTitle() {
  if (!Title.empty()) return Title;
  const std::string path = ExecutablePath();
  if (path.empty()) return "gainchart";
  return path.substr(path.rfind('/') + 1);
}

std::string NotShownWords() {
  const char* shot = std::getenv("GAINCHART_SCREENSHOT");
  std::string words = Named(shot) ? std::string("; the chart goes to ") + shot + " as a PNG"
                                  : "; set GAINCHART_SCREENSHOT=chart.png to get the chart as a PNG";
  if (::isatty(0)) words += "; press a key to end";
  return words;
}

DisplayChoice ChooseDisplay(const char* setting, const char* x_display, const char* wayland_display,
                            bool stdout_terminal) {
  if (setting && std::strcmp(setting, "headless") == 0) return DisplayChoiceHeadless;
  const bool server = Named(x_display) || Named(wayland_display);
  if (setting && std::strcmp(setting, "window") == 0) return DisplayChoiceWindowOnly;
  if (setting && std::strcmp(setting, "terminal") == 0) return DisplayChoiceTerminalOnly;
  if (server) return DisplayChoiceWindow;
  return stdout_terminal ? DisplayChoiceTerminal : DisplayChoiceHeadless;
}

void UseDisplay(const DisplayInterface* display) {
  Installed = display;
  KeysGone = false;
}

bool DisplayStart(int width, int height, RenderFn render) {
  if (width <= 0 || height <= 0 || width > MaxScreenSide || height > MaxScreenSide || !render) return false;
  Render = render;
  if (!Started) {
    if (KeysGone) {
      Active = &HeadlessDisplay;  // closed by the user: the run goes on headless
    } else if (!OpenChosen(width, height)) {
      Render = nullptr;
      return false;
    }
  }
  Started = true;
  WaitOpen = false;
  AddCleanup(StopOnEnding);
  // A window shows from the start; a terminal gets its first picture at the
  // first wait or refresh, once something is drawn: no blank picture first.
  if (Active->can & DisplayCanWindow) Present();
  return true;
}

bool DisplayCanBeHad(int width, int height, RenderFn render) {
  if (Started) return true;
  const DisplayInterface* forced = ForcedDisplay(SettingsChoice(false));
  if (!forced) return true;  // headless at worst
  if (forced->can_open) return forced->can_open();
  const bool started = DisplayStart(width, height, render);
  DisplayStop();
  return started;
}

void DisplayStop() {
  if (Active) Active->close();
  Active = nullptr;
  Late = nullptr;
  Started = false;
  Render = nullptr;
  WaitOpen = false;
  RemoveCleanup(StopOnEnding);
}

bool DisplayActive() { return Started; }
const char* DisplayName() { return Started && Active ? Active->name : ""; }

void DisplayRefresh() {
  if (!Shows()) return;
  if (!PresentDue()) {
    RefreshOwed = true;
    return;
  }
  Present();
}

void DisplayWaitStarts() {
  if (!Started) return;
  if (WaitOpen) return;  // a test loop keeps it up to date through DisplayService (a window's wait does)
  WaitOpen = true;
  Present();
  const char* path = std::getenv("GAINCHART_SCREENSHOT");
  if (!Named(path) || !ThisBuild().write_screenshot) return;
  std::string error;
  if (!RenderFrame()) error = "the screen has no usable size";
  else if (ThisBuild().write_screenshot(Frame, path, ScreenshotScaleAspect(), error)) return;
  std::fprintf(stderr, "gainchart: screenshot %s not written: %s\n", path, error.c_str());
}

int DisplayService(bool* drew) {
  if (drew) *drew = false;
  if (!Started || Active->wait_keys) return -1;  // such a display is served in its own wait
  bool sent = false;
  if (Late && Late->opened_late && Late->opened_late()) {
    Active = Late;
    Late = nullptr;
    Shown = Screen{};
    sent = Present();
  } else if (!Shows()) {
    return -1;
  } else if (PresentDue()) {
    sent = Present();
  } else if (RefreshOwed || (Active->stale && Active->stale())) {
    // Too soon after the last picture (a storm of resizes or continues
    // too): the current one once the interval has passed.
    const auto left = PresentInterval() - (std::chrono::steady_clock::now() - LastPresent);
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count()) + 1;
  }
  if (drew) *drew = sent;
  return -1;
}

void DisplayKeyTaken() { WaitOpen = false; }

bool DisplayGivesKeys() { return (Active && (Active->can & DisplayCanKeys)) || KeysGone; }

int DisplayWaitKeys(int timeout_ms, std::uint8_t* keys, int capacity) {
  if (KeysGone) return -1;
  if (!Active || !Active->wait_keys) return 0;
  // A test loop that finds no key and leaves the screen as it was does
  // nothing but wait: its test sleeps until an event instead of waking it
  // again and again. A screen that changed is shown, and the loop keeps
  // its short sleeps.
  if (timeout_ms > 0) {
    if (!RenderFrame() || SameScreen(Frame, Shown)) timeout_ms = -1;
    else Present();
  }
  // A signal that ends the run wakes the wait, which ends it here, outside
  // the handler, with the display closed as on any other ending.
  SignalWaitBegins();
  const int n = Active->wait_keys(timeout_ms, EndingWakeFd(), keys, capacity);
  SignalWaitEnds();
  EndIfSignalled();
  if (n < 0) {
    // The user closed the window (or its display server went away): the
    // run goes on headless, and every later key wait ends at once.
    Active->close();
    Active = &HeadlessDisplay;
    KeysGone = true;
    return -1;
  }
  if (PresentDue()) Present();
  return n;
}

}  // namespace platform
