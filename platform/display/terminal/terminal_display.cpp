// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal display: the screen as sixel pictures on standard output.
#include "platform/display/terminal/terminal_display.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/display/scale/strokes.h"
#include "platform/display/settings.h"
#include "platform/terminal/sixel_loader.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_input.h"
#include "platform/runtime/ending.h"

namespace platform {
namespace {

// The alternate screen, the cursor hidden, cleared; and back: CAN first, to
// end a picture a signal cut short, then colours, cursor, main screen.
constexpr char EnterScreen[] = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J";
constexpr char LeaveScreen[] = "\x18\x1b[0m\x1b[?25h\x1b[?1049l";

// The terminal display's state: one record. What the signal handlers
// touch is sig_atomic_t.
struct TerminalState {
  const SixelModule* module = nullptr;  // set while the terminal shows the screen
  volatile sig_atomic_t screen_taken = 0;
  volatile sig_atomic_t taken_before_stop = 0;  // given back for a stop, not taken again yet
  bool draw_failed = false;
  TerminalFrame next, shown;  // reused: a refresh that changes nothing allocates nothing
  bool shown_too_small = false;
  unsigned seen_continued = 0, seen_resized = 0, seen_answers = 0;
  bool asked = false;             // once a run
  int answer = -1;                // the terminal's answer: 1 draws sixel, 0 not, -1 none (yet)
  bool answers_on_input = false;  // asked among the keys: a late answer can still come
  bool late_opened = false;
  // The rows of the terminal the no-graphics line took, while it can still
  // be taken back (standard error is the terminal shown on): 0 when none.
  int said_rows = 0;
};
TerminalState State;

void WriteOut(const char* bytes, std::size_t size) {  // async-signal-safe
  while (size > 0) {
    const ssize_t n = ::write(1, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
}

void WriteOut(const char* text) { WriteOut(text, std::strlen(text)); }

void GiveBack() {  // every ending, signals too
  if (!State.screen_taken) return;
  State.screen_taken = 0;
  WriteOut(LeaveScreen, sizeof LeaveScreen - 1);
}

// Job control (async-signal-safe): the main screen while stopped, and the
// alternate one again after; the picture is drawn anew at the next refresh.
void GiveBackForStop() {
  State.taken_before_stop = State.screen_taken;
  GiveBack();
}
void TakeAgainAfterContinue() {
  if (!State.taken_before_stop || !TerminalInForeground(1)) return;  // again at the continue that brings it back
  State.taken_before_stop = 0;
  State.screen_taken = 1;
  WriteOut(EnterScreen, sizeof EnterScreen - 1);
}

void TakeScreen() {
  if (State.screen_taken) return;
  AddCleanup(GiveBack);
  AddStopHooks(GiveBackForStop, TakeAgainAfterContinue);
  State.screen_taken = 1;
  WriteOut(EnterScreen, sizeof EnterScreen - 1);
}

// Whether standard input is the terminal on standard output: its answers
// then come among the keys.
bool InputIsTheTerminal() {
  struct stat in {
  }, out{};
  return ::isatty(0) && ::fstat(0, &in) == 0 && ::fstat(1, &out) == 0 && S_ISCHR(in.st_mode) &&
         in.st_rdev == out.st_rdev;
}

// The terminal's answers come on standard input when it is the same
// terminal; else on standard output when it is open for reading too (as a
// login shell leaves it), else on the terminal it names (no late answer).
int AskTerminal() {
  const DisplaySettings settings = ReadDisplaySettings();
  const int deadline = TerminalFirstDeadlineMs(settings.ssh_connection, settings.ssh_tty);
  if (InputIsTheTerminal()) {
    State.answers_on_input = true;
    winsize size{};
    const bool pixels = ::ioctl(1, TIOCGWINSZ, &size) == 0 && size.ws_xpixel > 0 && size.ws_ypixel > 0;
    return AskTerminalAmongKeys(deadline, !pixels);
  }
  const int flags = ::fcntl(1, F_GETFL);
  if (flags >= 0 && (flags & O_ACCMODE) == O_RDWR) return TerminalDrawsSixel(1, deadline) ? 1 : 0;
  const char* name = ::ttyname(1);
  const int fd = name ? ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
  if (fd < 0) return 0;
  const bool sixel = TerminalDrawsSixel(fd, deadline);
  ::close(fd);
  return sixel ? 1 : 0;
}

// Whether standard error shows on the terminal of standard output.
bool ErrorsOnTheTerminal() {
  struct stat err {
  }, out{};
  return ::isatty(2) && ::fstat(2, &err) == 0 && ::fstat(1, &out) == 0 && err.st_rdev == out.st_rdev;
}

void SayNoGraphics(bool answered) {
  const std::string line = std::string("gainchart: no graphics in this terminal (it ") +
                           (answered ? "does not draw sixel" : "has not said whether it draws sixel") +
                           "): run where a window can open" + NotShownWords() + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  winsize size{};
  if (!ErrorsOnTheTerminal() || ::ioctl(2, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return;
  std::size_t columns = 0;  // characters, not bytes: a path may be UTF-8
  for (char c : line) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80 && c != '\n';
  State.said_rows = static_cast<int>(std::max<std::size_t>(1, (columns + size.ws_col - 1) / size.ws_col));
}

// A late answer says sixel after all: the line goes (cursor up over its
// rows, erased to the end of the screen), before the chart shows.
void TakeBackNoGraphics() {
  if (State.said_rows <= 0) return;
  char back[32];
  const int n = std::snprintf(back, sizeof back, "\x1b[%dA\r\x1b[J", State.said_rows);
  State.said_rows = 0;
  if (n > 0 && ::write(2, back, static_cast<std::size_t>(n)) < 0) {}
}

bool LoadModule(bool forced) {
  std::string error;
  if ((State.module = LoadSixelModule(error))) return true;
  if (forced) std::fprintf(stderr, "gainchart: no terminal display: %s\n", error.c_str());
  return false;
}

void Opened() {
  std::fflush(stdout);
  State.draw_failed = false;
  State.shown = TerminalFrame{};
  State.shown_too_small = false;
}

bool SameFrame(const TerminalFrame& a, const TerminalFrame& b) {
  return a.width == b.width && a.height == b.height && a.colours == b.colours && a.pixels == b.pixels &&
         std::equal(a.palette, a.palette + a.colours, b.palette);
}

void NaturalSize(const Screen& screen, int& width, int& height) {
  const long long ax = screen.aspect_x > 0 ? screen.aspect_x : 1;
  const long long ay = screen.aspect_y > 0 ? screen.aspect_y : 1;
  const long long w = screen.width, h = screen.height;
  width =
      static_cast<int>(std::clamp(ax > ay ? (w * ax + ay / 2) / ay : w, 1LL, static_cast<long long>(MaxScreenSide)));
  height =
      static_cast<int>(std::clamp(ay > ax ? (h * ay + ax / 2) / ax : h, 1LL, static_cast<long long>(MaxScreenSide)));
}

// The area the picture may cover now.
TerminalArea CurrentArea() {
  winsize size{};
  if (::ioctl(1, TIOCGWINSZ, &size) != 0) return {};
  const TerminalAnswers& a = TerminalAnswersSoFar();
  return TerminalPictureArea(size.ws_col, size.ws_row, size.ws_xpixel, size.ws_ypixel, a.area_width, a.area_height,
                             a.cell_width, a.cell_height);
}

void SayTooSmall(const TerminalArea& area, int width, int height) {
  char line[200];
  std::snprintf(line, sizeof line,
                "\x1b[2J\x1b[Hgainchart: the terminal (%d x %d pixels) is too small for the chart (%d x %d at least): "
                "make it larger, or press a key",
                area.width, area.height, (width + 1) / 2, (height + 1) / 2);
  WriteOut(line);
}

}  // namespace

void MakeTerminalFrame(const Screen& screen, TerminalFrame& frame) {
  int width = 0, height = 0;
  NaturalSize(screen, width, height);
  MakeTerminalFrame(screen, frame, width, height);
}

void MakeTerminalFrame(const Screen& screen, TerminalFrame& frame, int width, int height) {
  frame.colours = screen.two_colour ? 2 : screen.colours == 256 ? 256 : 16;
  for (int i = 0; i < frame.colours; ++i) frame.palette[i] = ScreenRgb(screen, static_cast<std::uint8_t>(i));
  frame.width = std::clamp(width, 1, MaxScreenSide);
  frame.height = std::clamp(height, 1, MaxScreenSide);
  const std::span<const std::uint8_t> pixels = screen.pixels.View();
  frame.indices.resize(pixels.size());
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const std::uint8_t c = pixels[i];
    frame.indices[i] = screen.two_colour ? (c ? 1 : 0) : frame.colours == 16 ? (c & 15) : c;
  }
  frame.pixels.resize(static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height));
  display_scale::KeepStrokes(frame.indices.data(), screen.width, screen.height, frame.pixels.data(), frame.width,
                             frame.height, frame.spans);
}

TerminalFit FitTerminalPicture(int natural_width, int natural_height, int area_width, int area_height, int max_width,
                               int max_height) {
  TerminalFit fit{natural_width, natural_height, false};
  if (area_width <= 0 || area_height <= 0 || natural_width <= 0 || natural_height <= 0) return fit;
  const long long nw = natural_width, nh = natural_height;
  const long long aw = std::min(area_width, max_width > 0 ? max_width : TerminalMaxPicture);
  const long long ah = std::min(area_height, max_height > 0 ? max_height : TerminalMaxPicture) / SixelBand * SixelBand;
  if (aw >= nw && ah >= nh) {
    const long long k = std::min(aw / nw, ah / nh);
    fit.width = static_cast<int>(std::min<long long>(nw * k, MaxScreenSide));
    fit.height = static_cast<int>(std::min<long long>(nh * k, MaxScreenSide));
    return fit;
  }
  if (aw * nh <= ah * nw) {  // the width limits
    fit.width = static_cast<int>(aw);
    fit.height = static_cast<int>(aw * nh / nw);
  } else {
    fit.height = static_cast<int>(ah);
    fit.width = static_cast<int>(ah * nw / nh);
  }
  fit.too_small = 2LL * fit.width < nw || 2LL * fit.height < nh;
  return fit;
}

TerminalArea TerminalPictureArea(int columns, int rows, int x_pixels, int y_pixels, int answered_width,
                                 int answered_height, int cell_width, int cell_height) {
  if (columns <= 0 || rows <= 0) return {};
  if (x_pixels <= 0 || y_pixels <= 0) {
    x_pixels = answered_width;
    y_pixels = answered_height;
  }
  int cw = x_pixels > 0 ? x_pixels / columns : cell_width;
  int ch = y_pixels > 0 ? y_pixels / rows : cell_height;
  if (cw <= 0 || ch <= 0) return {};
  // Limited to what a terminal can report, so no product overflows.
  constexpr long long MostPixels = 65535;
  const long long width = std::min(MostPixels, static_cast<long long>(cw) * columns);
  const long long height = std::min(MostPixels, static_cast<long long>(ch) * std::max(rows - 1, 1));
  return {static_cast<int>(width), static_cast<int>(height)};
}

bool TerminalDisplayOpen(bool forced) {
  if (!::isatty(1)) {
    if (forced) std::fprintf(stderr, "gainchart: no terminal display: standard output is not a terminal\n");
    return false;
  }
  if (!forced) {
    if (!State.asked) {
      State.asked = true;
      State.answer = AskTerminal();
      if (State.answer != 1) SayNoGraphics(State.answer == 0);
    } else if (State.answer == -1 && State.answers_on_input) {
      State.answer = TerminalAnswersSoFar().sixel;  // it came late, while no graphics were shown
    }
    if (State.answer != 1) return false;
  }
  if (!LoadModule(forced)) return false;
  Opened();
  return true;
}

bool TerminalDisplayOpenedLate() {
  if (State.module || !State.answers_on_input || State.answer != -1 || State.late_opened) return false;
  const int sixel = TerminalAnswersSoFar().sixel;
  if (sixel < 0) return false;
  State.answer = sixel;
  if (sixel != 1 || !LoadModule(false)) return false;
  TakeBackNoGraphics();
  State.late_opened = true;
  Opened();
  return true;
}

bool TerminalAnswerMayCome() {
  return !State.module && State.answers_on_input && State.answer == -1 && !State.late_opened;
}

bool TerminalDisplayOn() { return State.module != nullptr; }

bool TerminalDisplayStale() {
  return State.module && (State.seen_continued != ContinuedCount() || State.seen_resized != ResizedCount() ||
                          State.seen_answers != TerminalAnswersSoFar().count);
}

bool TerminalDisplayShow(const Screen& screen) {
  // In the background the shell has the terminal: the picture waits (as
  // stale) for the continue that brings the program back.
  if (!State.module || State.draw_failed || !TerminalInForeground(1)) return false;
  const bool redraw = State.seen_continued != ContinuedCount() || State.seen_resized != ResizedCount();
  State.seen_answers = TerminalAnswersSoFar().count;  // a size told: the fit below uses it
  if (State.seen_resized != ResizedCount() && State.answers_on_input) {
    winsize size{};
    if (::ioctl(1, TIOCGWINSZ, &size) == 0 && (size.ws_xpixel == 0 || size.ws_ypixel == 0)) AskTerminalSizes();
  }
  State.seen_continued = ContinuedCount();
  State.seen_resized = ResizedCount();
  int natural_width = 0, natural_height = 0;
  NaturalSize(screen, natural_width, natural_height);
  const TerminalArea area = CurrentArea();
  const TerminalAnswers& answers = TerminalAnswersSoFar();
  const TerminalFit fit = FitTerminalPicture(natural_width, natural_height, area.width, area.height,
                                             answers.graphics_width, answers.graphics_height);
  std::fflush(stdout);  // text the program wrote comes first
  if (fit.too_small) {
    if (State.shown_too_small && !redraw) return false;
    TakeScreen();
    SayTooSmall(area, natural_width, natural_height);
    State.shown_too_small = true;
    State.shown = TerminalFrame{};
    return true;
  }
  MakeTerminalFrame(screen, State.next, fit.width, fit.height);
  if (!redraw && !State.shown_too_small && SameFrame(State.next, State.shown)) return false;
  // A stop (Ctrl-Z, SIGTTIN, SIGTTOU) waits until the picture is out: a
  // picture cut short would leave its rest to be shown as text.
  sigset_t stops, before;
  sigemptyset(&stops);
  for (int sig : {SIGTSTP, SIGTTIN, SIGTTOU}) sigaddset(&stops, sig);
  ::sigprocmask(SIG_BLOCK, &stops, &before);
  TakeScreen();
  if (redraw || State.shown_too_small || State.next.width != State.shown.width ||
      State.next.height != State.shown.height)
    WriteOut("\x1b[2J", 4);
  WriteOut("\x1b[H", 3);
  State.shown_too_small = false;
  State.shown = State.next;  // kept apart: the encoder may change the pixels it is given
  char error[256] = "";
  const bool drawn = State.module->draw(1, State.next.pixels.data(), State.next.width, State.next.height,
                                        State.next.palette, State.next.colours, error, sizeof error);
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  if (!drawn) {
    State.draw_failed = true;  // once: a terminal that has gone away would repeat it at every refresh
    std::fprintf(stderr, "gainchart: the terminal display stopped drawing: %s\n", error);
  }
  return true;
}

void TerminalDisplayClose() {
  if (!State.module) return;
  State.module = nullptr;
  std::fflush(stdout);
  GiveBack();
  RemoveCleanup(GiveBack);
  RemoveStopHooks(GiveBackForStop);
}

namespace {

DisplayOpening Open(const Screen&, bool forced) {
  if (TerminalDisplayOpen(forced)) return DisplayOpened;
  return !forced && TerminalAnswerMayCome() ? DisplayLater : DisplayRefused;
}

}  // namespace

// A terminal, perhaps at the end of a slow line, is drawn less often than a window.
const DisplayInterface TerminalDisplay = {
    .version = DisplayInterfaceVersion,
    .name = "terminal",
    .can = DisplayCanPicture,
    .present_interval_ms = 100,
    .open = Open,
    .present = TerminalDisplayShow,
    .stale = TerminalDisplayStale,
    .opened_late = TerminalDisplayOpenedLate,
    .close = TerminalDisplayClose,
};

}  // namespace platform
