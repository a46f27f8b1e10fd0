// SPDX-License-Identifier: GPL-2.0-or-later
// The display's part in the key waits, for the keyboard: when a wait
// starts and ends, what the display does while standard input is waited
// on, and the keys of a display that has keys of its own.
#pragma once
#include <cstdint>

namespace platform {

// A key wait starts with the first test or read after
// graphics started or after a key was read: that writes the screenshot.
void DisplayWaitStarts();
// For the key waits on standard input, whenever they wake: does what is due
// on the display (the picture the program drew since, a redraw after a
// resize or a stop, the picture once a late answer says the terminal draws
// sixel). The milliseconds until the next refresh is due, or -1 when none
// is (the wait may then sleep until a key, a signal or a resize); *drew
// tells whether a picture was sent.
int DisplayService(bool* drew = nullptr);
// A read removed a key: the next test or read starts a new wait.
void DisplayKeyTaken();
// Whether keys come from the display (one with keys of its own is open, or
// the user closed it) rather than from standard input.
bool DisplayGivesKeys();
// Waits for the display's keys for up to timeout_ms (0: only what is
// pending; below 0: until a key), putting key codes into keys; returns
// their number, or -1 once the user has closed the window or its display
// server went away. A wait with a time limit while the screen is as shown
// last (a test loop with nothing else to do) sleeps until a key instead.
// The wait sleeps in the display's own wait, and a signal that ends the run
// wakes it: the run then ends here, outside the signal handler.
int DisplayWaitKeys(int timeout_ms, std::uint8_t* keys, int capacity);

}  // namespace platform
