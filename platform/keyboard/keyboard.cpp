#include "platform/keyboard/keyboard.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/display/display.h"
#include "platform/keyboard/terminal.h"
#include "platform/runtime/ending.h"

namespace platform {
namespace {

constexpr int BusyWaitMs = 10;  // a test loop that finds nothing sleeps this long per test

// Keys the window gave, in order; as full as the PC's buffer, later keys drop.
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

// Keys from the window; true when one is waiting (or the window is gone).
bool WindowKeyWaiting(int timeout_ms) {
  if (QueueCount > 0) return true;
  const int n = DisplayWindowKeys(timeout_ms, Queue + QueueCount, static_cast<int>(sizeof Queue) - QueueCount);
  if (n < 0) return true;
  QueueCount += n;
  return QueueCount > 0;
}

// Whether standard input has a key, without taking it when it can be
// counted in place (terminals, pipes, files); otherwise one byte is read and
// held back. timeout_ms < 0 waits.
bool StdinKeyWaiting(int timeout_ms) {
  if (HeldByte >= 0 || InputEnded) return true;
  TerminalRawForKeys();
  pollfd fds[2] = {{0, POLLIN, 0}, {EndingWakeFd(), POLLIN, 0}};
  SignalWaitBegins();
  const int ready = ::poll(fds, 2, timeout_ms);
  SignalWaitEnds();
  EndIfSignalled();
  const pollfd& fd = fds[0];
  if (ready == 0 || (ready < 0 && errno == EINTR) || (ready > 0 && fd.revents == 0)) return false;
  if (ready < 0 || (fd.revents & POLLNVAL)) return InputEnded = true;
  int count = 0;
  if (::ioctl(0, FIONREAD, &count) == 0 && count > 0) return true;
  std::uint8_t byte = 0;
  const ssize_t n = ::read(0, &byte, 1);
  if (n == 1) {
    HeldByte = byte;
    return true;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return false;
  return InputEnded = true;  // end of input, or input that cannot be read
}

int ReadStdinKey() {
  while (!StdinKeyWaiting(-1)) {
  }
  int key = 13;
  if (HeldByte >= 0) {
    key = HeldByte;
    HeldByte = -1;
  } else if (!InputEnded) {
    std::uint8_t byte = 0;
    ssize_t n;
    do n = ::read(0, &byte, 1);
    while (n < 0 && errno == EINTR);
    if (n == 1)
      key = byte;
    else
      InputEnded = true;
  }
  return key == 10 ? 13 : key;
}

// A wait starts: a terminal goes raw before the wait's screenshot is
// written, so that whoever sees the screenshot finds the wait taking keys.
void StartWait() {
  if (!DisplayKeysFromWindow()) TerminalRawForKeys();
  DisplayWaitStarts();
}

}  // namespace

bool KeyPressed() {
  StartWait();
  const int timeout = LastTestEmpty ? BusyWaitMs : 0;
  const bool waiting = DisplayKeysFromWindow() ? WindowKeyWaiting(timeout) : StdinKeyWaiting(timeout);
  LastTestEmpty = !waiting;
  return waiting;
}

int ReadKey() {
  StartWait();
  LastTestEmpty = false;
  int key;
  if (DisplayKeysFromWindow()) {
    while (!WindowKeyWaiting(-1)) {  // the window's wait sleeps until an event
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
  TerminalRestore();
}

}  // namespace platform
