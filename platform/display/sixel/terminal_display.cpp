// The terminal display: the screen as sixel pictures on standard output.
#include "platform/display/sixel/terminal_display.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/display/screenshot.h"
#include "platform/display/window_loader.h"
#include "platform/runtime/ending.h"

namespace platform {
namespace {

// The alternate screen, the cursor hidden, cleared; and back: CAN first, to
// end a picture a signal cut short, then colours, cursor, main screen.
constexpr char EnterScreen[] = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J";
constexpr char LeaveScreen[] = "\x18\x1b[0m\x1b[?25h\x1b[?1049l";

const SixelModule* Module = nullptr;  // set while the terminal shows the screen
volatile sig_atomic_t ScreenTaken = 0;
bool DrawFailed = false;
TerminalFrame Next, Shown;  // reused: a refresh that changes nothing allocates nothing
int Asked = -1;             // the terminal's answer, once asked: 1 draws sixel

void WriteOut(const char* bytes, std::size_t size) {  // async-signal-safe
  while (size > 0) {
    const ssize_t n = ::write(1, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
}

void GiveBack() {  // every ending, signals too
  if (!ScreenTaken) return;
  ScreenTaken = 0;
  WriteOut(LeaveScreen, sizeof LeaveScreen - 1);
}

// The terminal's answers come on standard output when it is open for
// reading too (as a login shell leaves it), else on the terminal it names.
bool AskTerminal() {
  const int flags = ::fcntl(1, F_GETFL);
  if (flags >= 0 && (flags & O_ACCMODE) == O_RDWR) return TerminalDrawsSixel(1, TerminalAnswerMs);
  const char* name = ::ttyname(1);
  const int fd = name ? ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
  if (fd < 0) return false;
  const bool sixel = TerminalDrawsSixel(fd, TerminalAnswerMs);
  ::close(fd);
  return sixel;
}

bool SameFrame(const TerminalFrame& a, const TerminalFrame& b) {
  return a.width == b.width && a.height == b.height && a.colours == b.colours && a.pixels == b.pixels &&
         std::equal(a.palette, a.palette + a.colours, b.palette);
}

// Source coordinate under the centre of picture pixel i of `count` spanning `size`.
int Sample(int i, int count, int size) {
  return static_cast<int>((2 * static_cast<long long>(i) + 1) * size / (2 * static_cast<long long>(count)));
}

}  // namespace

void MakeTerminalFrame(const Screen& screen, TerminalFrame& frame) {
  frame.colours = screen.two_colour ? 2 : screen.colours == 256 ? 256 : 16;
  for (int i = 0; i < frame.colours; ++i) frame.palette[i] = ScreenRgb(screen, static_cast<std::uint8_t>(i));
  const long long ax = screen.aspect_x > 0 ? screen.aspect_x : 1;
  const long long ay = screen.aspect_y > 0 ? screen.aspect_y : 1;
  const long long w = screen.width, h = screen.height;
  frame.width = static_cast<int>(std::clamp(ax > ay ? (w * ax + ay / 2) / ay : w, 1LL, static_cast<long long>(MaxScreenSide)));
  frame.height = static_cast<int>(std::clamp(ay > ax ? (h * ay + ax / 2) / ax : h, 1LL, static_cast<long long>(MaxScreenSide)));
  frame.pixels.resize(static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height));
  for (int y = 0; y < frame.height; ++y) {
    const std::uint8_t* row = screen.pixels.data() + static_cast<std::size_t>(Sample(y, frame.height, screen.height)) * screen.width;
    std::uint8_t* out = frame.pixels.data() + static_cast<std::size_t>(y) * frame.width;
    for (int x = 0; x < frame.width; ++x) {
      const std::uint8_t c = row[frame.width == screen.width ? x : Sample(x, frame.width, screen.width)];
      out[x] = screen.two_colour ? (c ? 1 : 0) : frame.colours == 16 ? (c & 15) : c;
    }
  }
}

bool TerminalDisplayOpen(bool forced) {
  const char* why = nullptr;
  std::string error;
  if (!::isatty(1)) {
    why = "standard output is not a terminal";
  } else if (!forced && Asked < 0) {
    Asked = AskTerminal() ? 1 : 0;
  }
  if (!why && !forced && Asked != 1) return false;
  if (!why && !(Module = LoadSixelModule(error))) why = error.c_str();
  if (why) {
    if (forced) std::fprintf(stderr, "gainchart: no terminal display: %s\n", why);
    return false;
  }
  std::fflush(stdout);
  AddCleanup(GiveBack);
  ScreenTaken = 1;
  WriteOut(EnterScreen, sizeof EnterScreen - 1);
  DrawFailed = false;
  Shown = TerminalFrame{};
  return true;
}

bool TerminalDisplayOn() { return Module != nullptr; }

void TerminalDisplayShow(const Screen& screen) {
  if (!Module || DrawFailed) return;
  MakeTerminalFrame(screen, Next);
  if (SameFrame(Next, Shown)) return;
  std::fflush(stdout);  // text the program wrote comes first
  if (Next.width != Shown.width || Next.height != Shown.height) WriteOut("\x1b[2J", 4);
  WriteOut("\x1b[H", 3);
  Shown = Next;  // kept apart: the encoder may change the pixels it is given
  char error[256] = "";
  if (!Module->draw(1, Next.pixels.data(), Next.width, Next.height, Next.palette, Next.colours, error, sizeof error)) {
    DrawFailed = true;  // once: a terminal that has gone away would repeat it at every refresh
    std::fprintf(stderr, "gainchart: the terminal display stopped drawing: %s\n", error);
  }
}

void TerminalDisplayClose() {
  if (!Module) return;
  Module = nullptr;
  std::fflush(stdout);
  GiveBack();
  RemoveCleanup(GiveBack);
}

}  // namespace platform
