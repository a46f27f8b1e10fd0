// SPDX-License-Identifier: GPL-2.0-or-later
// A display for unit tests, installed through the display interface: it
// records what the display layer asks of it and gives the keys the test
// queues. FakeDisplay has keys of its own, as a window does;
// FakeStdinDisplay shows pictures but leaves the keys to standard input,
// as the terminal does.
#pragma once
#include <cstdint>
#include <deque>

#include "platform/display/display_interface.h"

namespace fakedisplay {

struct Log {
  bool refuse = false;            // open and can_open say no
  bool gone = false;              // the next wait finds the window closed by the user
  std::deque<std::uint8_t> keys;  // given one wait at a time, as many as fit
  bool open = false;
  bool forced = false;
  int opens = 0, closes = 0, presents = 0, waits = 0;
  platform::Screen first;  // what open was given
  platform::Screen shown;  // the frame presented last
  int last_timeout = 0, last_wake_fd = -2;
};
inline Log Fake;

inline platform::DisplayOpening Open(const platform::Screen& first, bool forced) {
  Fake.forced = forced;
  if (Fake.refuse) return platform::DisplayRefused;
  ++Fake.opens;
  Fake.open = true;
  Fake.first = first;
  return platform::DisplayOpened;
}
inline bool Present(const platform::Screen& screen) {
  ++Fake.presents;
  Fake.shown = screen;
  return false;
}
inline int WaitKeys(int timeout_ms, int wake_fd, std::uint8_t* keys, int capacity) {
  ++Fake.waits;
  Fake.last_timeout = timeout_ms;
  Fake.last_wake_fd = wake_fd;
  if (Fake.gone) return -1;
  int n = 0;
  while (n < capacity && !Fake.keys.empty()) {
    keys[n++] = Fake.keys.front();
    Fake.keys.pop_front();
  }
  return n;  // a wait without a time limit and no key would hang a real one: tests always queue one
}
inline void Close() {
  if (Fake.open) ++Fake.closes;
  Fake.open = false;
}
inline bool CanOpen() { return !Fake.refuse; }

inline const platform::DisplayInterface FakeDisplay = {
    platform::DisplayInterfaceVersion,
    "fake",
    platform::DisplayCanWindow | platform::DisplayCanPicture | platform::DisplayCanKeys,
    0,
    Open,
    Present,
    nullptr,
    nullptr,
    WaitKeys,
    Close,
    CanOpen};

inline const platform::DisplayInterface FakeStdinDisplay = {platform::DisplayInterfaceVersion,
                                                            "fake-stdin",
                                                            platform::DisplayCanPicture,
                                                            0,
                                                            Open,
                                                            Present,
                                                            nullptr,
                                                            nullptr,
                                                            nullptr,
                                                            Close,
                                                            nullptr};

}  // namespace fakedisplay
