// SPDX-License-Identifier: GPL-2.0-or-later
// The keyboard: DOS character codes (Enter 13, Escape 27, Backspace 8,
// Ctrl-C 3; other keys as 0 followed by the PC's scan code: F1 to F10 59 to
// 68, Home 71, Up 72, PgUp 73, Left 75, Right 77, End 79, Down 80, PgDn 81,
// Ins 82, Del 83, F11 133, F12 134).
//
// Keys come from the display while one with keys of its own is open (the
// window, the web page). Otherwise they come from
// standard input, one byte a key, a line feed counting as Enter; a terminal
// is put in raw mode (no echo, no line editing, Ctrl-C a key) from the first
// wait to the end of the run; the terminal's answers to the display's
// questions, wherever they come among the keys, are never keys. When no key
// can ever come, no wait may hang: at
// the end of standard input a key is always waiting and reads as Enter; once
// the user has closed the window (or its display server went away) one is
// always waiting and reads as Ctrl-C.
#pragma once

namespace platform {

// Whether a key is waiting; removes nothing. A key from standard input stays
// unread there (once the terminal has answered the display's questions), so
// a key that ended the program is left for whatever reads that input next.
// A test right after one that found no key sleeps until something happens
// (a key, a signal, a resize, a refresh of the terminal due), so that a
// program's `while not KeyPressed` loop costs nothing while it waits.
bool KeyPressed();
// Waits for a key and removes it.
int ReadKey();

// Forgets the end of standard input and any key held back, as for a fresh
// standard input (tests).
void KeyboardReset();

}  // namespace platform
