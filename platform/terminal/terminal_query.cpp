// SPDX-License-Identifier: GPL-2.0-or-later
// Asking a terminal whether it draws sixel graphics, never waiting longer
// than the caller allows.
#include "platform/terminal/terminal_query.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_input.h"
#include "platform/runtime/ending.h"

namespace platform {
namespace {

// The terminal's settings while it is asked, restored on every ending.
termios Saved{};
int SavedFd = -1;

void RestoreAsked() {  // async-signal-safe
  if (SavedFd >= 0) ::tcsetattr(SavedFd, TCSANOW, &Saved);
  SavedFd = -1;
}

// Where a complete answer starts in bytes, or -1; `end` gets the index of its final 'c'.
int FindAnswer(const char* bytes, std::size_t size, std::size_t& end) {
  for (std::size_t i = 0; i + 2 < size; ++i) {
    if (bytes[i] != '\x1b' || bytes[i + 1] != '[' || bytes[i + 2] != '?') continue;
    std::size_t j = i + 3;
    while (j < size && ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';')) ++j;
    if (j < size && bytes[j] == 'c') {
      end = j;
      return static_cast<int>(i);
    }
  }
  return -1;
}

}  // namespace

int TerminalFirstDeadlineMs(const char* ssh_connection, const char* ssh_tty) {
  const bool ssh = (ssh_connection && *ssh_connection) || (ssh_tty && *ssh_tty);
  return ssh ? TerminalAnswerSshMs : TerminalAnswerMs;
}

bool AnswerListsSixel(const char* bytes, std::size_t size) {
  std::size_t end = 0;
  const int start = FindAnswer(bytes, size, end);
  if (start < 0) return false;
  int value = 0;
  bool digits = false;
  for (std::size_t i = static_cast<std::size_t>(start) + 3; i <= end; ++i) {
    if (bytes[i] >= '0' && bytes[i] <= '9') {
      value = value > 1000 ? value : value * 10 + (bytes[i] - '0');
      digits = true;
      continue;
    }
    if (digits && value == 4) return true;
    value = 0;
    digits = false;
  }
  return false;
}

bool TerminalDrawsSixel(int fd, int timeout_ms) {
  const pid_t foreground = ::tcgetpgrp(fd);
  if (foreground >= 0 && foreground != ::getpgrp()) return false;
  termios quiet{};
  if (::tcgetattr(fd, &quiet) != 0) return false;
  Saved = quiet;
  // The answer comes as input: neither echoed nor held for a line end.
  quiet.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  quiet.c_cc[VMIN] = 0;
  quiet.c_cc[VTIME] = 0;
  AddCleanup(RestoreAsked);
  SavedFd = fd;
  bool asked = ::tcsetattr(fd, TCSANOW, &quiet) == 0 && ::write(fd, "\x1b[c", 3) == 3;
  char answer[256];
  std::size_t size = 0;
  std::size_t end = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (asked && size < sizeof answer && FindAnswer(answer, size, end) < 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || !(p.revents & POLLIN)) break;
    const ssize_t n = ::read(fd, answer + size, sizeof answer - size);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    size += static_cast<std::size_t>(n);
  }
  RestoreAsked();
  RemoveCleanup(RestoreAsked);
  return AnswerListsSixel(answer, size);
}

// The text area and the cell size in pixels, for a terminal that gives 0
// pixels in its size; the answers come among the keys.
constexpr char SizeQuestions[] = "\x1b[14t\x1b[16t";

void AskTerminalSizes() {
  if (::write(1, SizeQuestions, sizeof SizeQuestions - 1) == sizeof SizeQuestions - 1) ExpectTerminalAnswers(false, 2);
}

// Asks the terminal on standard output (the same as standard input) and
// reads the answers through the keyboard's reader, so that keys typed
// meanwhile are kept. The device attributes come last: every terminal
// answers them, in order, so the sizes (if asked) are in by then. 1 draws
// sixel, 0 not, -1 no answer by the deadline (it may still come).
namespace {

long long AskedAtMs = 0;

// At the end of the run, an answer still due is waited for (at most
// TerminalAnswerSshMs after the question, whatever the first deadline was)
// with the terminal still quiet, and swallowed: else it would reach the
// shell as typed text. Not in a signal handler, which must end at once.
void SwallowDueAnswers() {
  if (EndingBySignal() || !TerminalInForeground(0)) return;
  for (;;) {
    const long long now = TerminalNowMs();
    const int hold = TerminalHoldLeftMs(now);
    if (hold == 0) {  // an answer's start that was never finished is dropped
      ReleaseTerminalHold(now);
      continue;
    }
    long long left = TerminalAnswersDue() ? AskedAtMs + TerminalAnswerSshMs - now : -1;
    if (hold > 0) left = std::max<long long>(left, hold);
    if (left <= 0) return;
    pollfd p{0, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return;
    if (ready > 0 && (!(p.revents & POLLIN) || ReadTerminalInput() < 0)) return;
  }
}

}  // namespace

int AskTerminalAmongKeys(int deadline_ms, bool sizes) {
  const pid_t foreground = ::tcgetpgrp(0);
  if (foreground >= 0 && foreground != ::getpgrp()) return -1;  // not asked: the terminal would stop the run
  TerminalQuietForAnswers();                                    // until the end of the run: the answer may be late
  // The largest picture (XTSMGRAPHICS, read the current value) comes
  // before the attributes: a terminal that does not know it says nothing.
  const char* question = sizes ? "\x1b[14t\x1b[16t\x1b[?2;1;0S\x1b[c" : "\x1b[?2;1;0S\x1b[c";
  const std::size_t size = std::strlen(question);
  if (::write(1, question, size) != static_cast<ssize_t>(size)) return 0;
  ExpectTerminalAnswers(true, sizes ? 2 : 0, true);
  AskedAtMs = TerminalNowMs();
  AddCleanup(SwallowDueAnswers);  // after the quiet terminal's own: it runs first
  const long long deadline = TerminalNowMs() + deadline_ms;
  while (TerminalAnswersSoFar().sixel < 0) {
    const long long left = deadline - TerminalNowMs();
    if (left <= 0) break;
    short events = 0;
    bool woken = false;
    const int ready = WatchedPoll(0, static_cast<int>(left), events, woken);
    if (ready < 0 && errno != EINTR) break;
    if (ready > 0 && (events & (POLLIN | POLLHUP | POLLERR)) && ReadTerminalInput() < 0) break;
  }
  return TerminalAnswersSoFar().sixel;
}

}  // namespace platform
