// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/keyboard/keyboard.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/display/display_keys.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_input.h"
#include "platform/runtime/ending.h"

namespace platform {
namespace {

constexpr int BusyWaitMs = 10;  // a test loop on the display's keys that finds nothing sleeps this long per test
// In the background a wait looks this often whether fg brought it back,
// since that need not come with a signal.
constexpr int BackgroundLookMs = 200;

// The keyboard's state: one record.
struct KeyboardState {
  // Keys the display gave, in order; as full as the PC's buffer, later keys drop.
  std::uint8_t queue[32] = {};
  int queue_count = 0;
  int held_byte = -1;        // a byte of standard input read to see whether input ended
  bool input_ended = false;  // end of standard input (or an error reading it)
  bool last_test_empty = false;
};
KeyboardState Keyboard;

int TakeQueued() {
  const int key = Keyboard.queue[0];
  for (int i = 1; i < Keyboard.queue_count; ++i) Keyboard.queue[i - 1] = Keyboard.queue[i];
  --Keyboard.queue_count;
  return key;
}

// Keys from the display; true when one is waiting (or the display is gone).
bool DisplayKeyWaiting(int timeout_ms) {
  if (Keyboard.queue_count > 0) return true;
  const int n = DisplayWaitKeys(timeout_ms, Keyboard.queue + Keyboard.queue_count,
                                static_cast<int>(sizeof Keyboard.queue) - Keyboard.queue_count);
  if (n < 0) return true;
  Keyboard.queue_count += n;
  return Keyboard.queue_count > 0;
}

// Whether standard input has a key, waiting at most timeout_ms (< 0: until
// one comes). A key is not taken when it can be counted in place (terminals
// no longer answering the display, pipes, files); otherwise one byte is read
// and held back. While the terminal's answers are due, its bytes go through
// the answer reader, which keeps the keys among them. False early when the
// wait woke for the display: a resize, a return from a stop, an answer.
bool StdinKeyWaiting(int timeout_ms) {
  const long long deadline = timeout_ms < 0 ? -1 : TerminalNowMs() + timeout_ms;
  for (;;) {
    if (Keyboard.held_byte >= 0 || Keyboard.input_ended || TerminalKeyWaiting()) return true;
    const long long now = TerminalNowMs();
    long long wait = deadline < 0 ? -1 : std::max(0LL, deadline - now);
    const int hold = TerminalHoldLeftMs(now);
    if (hold >= 0 && (wait < 0 || hold < wait)) wait = hold;
    TerminalRawForKeys();
    // In the background (bg) the terminal's input is the shell's: nothing
    // is read. The wait sleeps until a signal wakes it or, a while later,
    // looks again: fg gives the terminal back without a continue in some
    // shells, and the wait then does what the continue would have.
    const int fd = TerminalInForeground(0) ? 0 : -1;
    if (fd < 0 && (wait < 0 || wait > BackgroundLookMs)) wait = BackgroundLookMs;
    short events = 0;
    bool woken = false;
    const int ready = WatchedPoll(fd, static_cast<int>(wait), events, woken);
    if (fd < 0 && ready >= 0) {
      if (TerminalInForeground(0)) ContinuedInForeground();
      return false;
    }
    if ((ready < 0 && errno == EINTR) || (ready > 0 && woken)) return false;
    if (ready == 0) {
      ReleaseTerminalHold(TerminalNowMs());
      if (TerminalKeyWaiting()) return true;
      if (deadline >= 0 && TerminalNowMs() >= deadline) return false;
      continue;
    }
    if (ready < 0 || (events & POLLNVAL)) return Keyboard.input_ended = true;
    if (TerminalInputReading()) {
      const unsigned answers = TerminalAnswersSoFar().count;
      if (ReadTerminalInput() < 0) Keyboard.input_ended = true;
      if (TerminalAnswersSoFar().count != answers) return TerminalKeyWaiting() || Keyboard.input_ended;
      continue;
    }
    int count = 0;
    if (::ioctl(0, FIONREAD, &count) == 0 && count > 0) return true;
    std::uint8_t byte = 0;
    const ssize_t n = ::read(0, &byte, 1);
    if (n == 1) {
      Keyboard.held_byte = byte;
      return true;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return Keyboard.input_ended = true;  // end of input, or input that cannot be read
  }
}

int ReadStdinKey() {
  while (!StdinKeyWaiting(DisplayService())) {}
  int key = 13;
  if (TerminalKeyWaiting()) {
    key = TakeTerminalKey();
  } else if (Keyboard.held_byte >= 0) {
    key = Keyboard.held_byte;
    Keyboard.held_byte = -1;
  } else if (!Keyboard.input_ended) {
    std::uint8_t byte = 0;
    ssize_t n;
    do n = ::read(0, &byte, 1);
    while (n < 0 && errno == EINTR);
    if (n == 1) key = byte;
    else Keyboard.input_ended = true;
  }
  return key == 10 ? 13 : key;
}

// A wait starts: a terminal goes raw before the wait's screenshot is
// written, so that whoever sees the screenshot finds the wait taking keys.
void StartWait() {
  if (!DisplayGivesKeys()) TerminalRawForKeys();
  DisplayWaitStarts();
}

}  // namespace

bool KeyPressed() {
  StartWait();
  bool waiting;
  if (DisplayGivesKeys()) {
    waiting = DisplayKeyWaiting(Keyboard.last_test_empty ? BusyWaitMs : 0);
  } else {
    // A test after an empty one sleeps until something happens (a key, a
    // signal, a resize, the next picture due), unless this one drew.
    bool drew = false;
    const int next = DisplayService(&drew);
    const bool sleep = Keyboard.last_test_empty && !drew;
    waiting = StdinKeyWaiting(sleep ? next : 0);
    if (!waiting && sleep) DisplayService();  // woken for the display: its refresh now
  }
  Keyboard.last_test_empty = !waiting;
  return waiting;
}

int ReadKey() {
  StartWait();
  Keyboard.last_test_empty = false;
  int key;
  if (DisplayGivesKeys()) {
    while (!DisplayKeyWaiting(-1)) {  // the display's wait sleeps until an event
    }
    key = Keyboard.queue_count > 0 ? TakeQueued() : 3;  // an empty queue here: the window was closed
  } else {
    key = ReadStdinKey();
  }
  DisplayKeyTaken();
  return key;
}

void KeyboardReset() {
  Keyboard.queue_count = 0;
  Keyboard.held_byte = -1;
  Keyboard.input_ended = false;
  Keyboard.last_test_empty = false;
  ResetTerminalInput();
  TerminalRestore();
}

}  // namespace platform
