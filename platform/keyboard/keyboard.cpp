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

// Keys the display gave, in order; as full as the PC's buffer, later keys drop.
std::uint8_t Queue[32];
int QueueCount = 0;
int HeldByte = -1;        // a byte of standard input read to see whether input ended
bool InputEnded = false;  // end of standard input (or an error reading it)
bool LastTestEmpty = false;

int TakeQueued() {
  const int key = Queue[0];
  for (int i = 1; i < QueueCount; ++i) Queue[i - 1] = Queue[i];
  --QueueCount;
  return key;
}

// Keys from the display; true when one is waiting (or the display is gone).
bool DisplayKeyWaiting(int timeout_ms) {
  if (QueueCount > 0) return true;
  const int n = DisplayWaitKeys(timeout_ms, Queue + QueueCount, static_cast<int>(sizeof Queue) - QueueCount);
  if (n < 0) return true;
  QueueCount += n;
  return QueueCount > 0;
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
    if (HeldByte >= 0 || InputEnded || TerminalKeyWaiting()) return true;
    const long long now = TerminalNowMs();
    long long wait = deadline < 0 ? -1 : std::max(0LL, deadline - now);
    const int hold = TerminalHoldLeftMs(now);
    if (hold >= 0 && (wait < 0 || hold < wait)) wait = hold;
    TerminalRawForKeys();
    // In the background (bg) the terminal's input is the shell's: nothing
    // is read, the wait sleeps until the continue that brings it back (or
    // another signal) wakes it.
    const int fd = TerminalInForeground(0) ? 0 : -1;
    short events = 0;
    bool woken = false;
    const int ready = WatchedPoll(fd, static_cast<int>(wait), events, woken);
    if (fd < 0 && ready >= 0) return false;
    if ((ready < 0 && errno == EINTR) || (ready > 0 && woken)) return false;
    if (ready == 0) {
      ReleaseTerminalHold(TerminalNowMs());
      if (TerminalKeyWaiting()) return true;
      if (deadline >= 0 && TerminalNowMs() >= deadline) return false;
      continue;
    }
    if (ready < 0 || (events & POLLNVAL)) return InputEnded = true;
    if (TerminalInputReading()) {
      const unsigned answers = TerminalAnswersSoFar().count;
      if (ReadTerminalInput() < 0) InputEnded = true;
      if (TerminalAnswersSoFar().count != answers) return TerminalKeyWaiting() || InputEnded;
      continue;
    }
    int count = 0;
    if (::ioctl(0, FIONREAD, &count) == 0 && count > 0) return true;
    std::uint8_t byte = 0;
    const ssize_t n = ::read(0, &byte, 1);
    if (n == 1) {
      HeldByte = byte;
      return true;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return InputEnded = true;  // end of input, or input that cannot be read
  }
}

int ReadStdinKey() {
  while (!StdinKeyWaiting(DisplayService())) {}
  int key = 13;
  if (TerminalKeyWaiting()) {
    key = TakeTerminalKey();
  } else if (HeldByte >= 0) {
    key = HeldByte;
    HeldByte = -1;
  } else if (!InputEnded) {
    std::uint8_t byte = 0;
    ssize_t n;
    do n = ::read(0, &byte, 1);
    while (n < 0 && errno == EINTR);
    if (n == 1) key = byte;
    else InputEnded = true;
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
    waiting = DisplayKeyWaiting(LastTestEmpty ? BusyWaitMs : 0);
  } else {
    // A test after an empty one sleeps until something happens (a key, a
    // signal, a resize, the next picture due), unless this one drew.
    bool drew = false;
    const int next = DisplayService(&drew);
    const bool sleep = LastTestEmpty && !drew;
    waiting = StdinKeyWaiting(sleep ? next : 0);
    if (!waiting && sleep) DisplayService();  // woken for the display: its refresh now
  }
  LastTestEmpty = !waiting;
  return waiting;
}

int ReadKey() {
  StartWait();
  LastTestEmpty = false;
  int key;
  if (DisplayGivesKeys()) {
    while (!DisplayKeyWaiting(-1)) {  // the display's wait sleeps until an event
    }
    key = QueueCount > 0 ? TakeQueued() : 3;  // an empty queue here: the window was closed
  } else {
    key = ReadStdinKey();
  }
  DisplayKeyTaken();
  return key;
}

void KeyboardReset() {
  QueueCount = 0;
  HeldByte = -1;
  InputEnded = false;
  LastTestEmpty = false;
  ResetTerminalInput();
  TerminalRestore();
}

}  // namespace platform
