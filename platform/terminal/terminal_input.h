// SPDX-License-Identifier: GPL-2.0-or-later
// What a terminal sends on standard input while the display waits for its
// answers: keys, and the answers themselves, which may come at any time (the
// far end of a slow link answers late) and between keys. The answers are
// taken out and kept here; every other byte is a key, kept in order.
//
// Answers recognised: device attributes (ESC [ ? Pn ; ... c), the largest
// picture (ESC [ ? 2 ; 0 ; width ; height S), the text area in pixels
// (ESC [ 4 ; height ; width t) and the cell size in pixels (ESC [ 6 ;
// height ; width t). What may still become one (ESC, ESC [, ESC [ 4) is
// held back until it is complete or turns out to be keys, at most
// TerminalHoldMs, so that Escape typed alone still works. What no key
// sends (ESC [ ?, ESC [ 4 ;, ESC [ 6 ;) is an answer on its way, perhaps in
// pieces over a slow link: held up to TerminalAnswerHoldMs, then dropped,
// never keys; so is one longer than any answer, and one broken off by a
// byte that cannot continue it (that byte is then a key, typed meanwhile).
#pragma once
#include <cstddef>

namespace platform {

constexpr int TerminalHoldMs = 250;
constexpr int TerminalAnswerHoldMs = 1000;

struct TerminalAnswers {
  int sixel = -1;                               // from the device attributes: 1 draws sixel, 0 not, -1 no answer yet
  int area_width = 0, area_height = 0;          // text area in pixels, 0 unknown
  int cell_width = 0, cell_height = 0;          // one character cell in pixels, 0 unknown
  int graphics_width = 0, graphics_height = 0;  // the largest picture drawn, 0 unknown
  unsigned count = 0;                           // answers taken so far
};
const TerminalAnswers& TerminalAnswersSoFar();

// The display has asked questions whose answers come on standard input:
// from now on its bytes are read here, until each question is answered
// (`device_attributes`: that question is among them, asked last; `sizes`:
// how many size questions; `graphics`: the largest picture). Once the
// device attributes are answered, nothing asked before them is due.
void ExpectTerminalAnswers(bool device_attributes, int sizes, bool graphics = false);
// Whether an answer is still due.
bool TerminalAnswersDue();
// Whether standard input is read here: answers are due, or bytes are held.
bool TerminalInputReading();

// Reads what standard input holds now, without waiting: 1 if bytes came,
// 0 if none, -1 at the end of input (or an error).
int ReadTerminalInput();
// Takes bytes as if read at `now_ms` (a steady clock); for tests too.
void FeedTerminalInput(const char* bytes, std::size_t size, long long now_ms);
// Milliseconds until held bytes count as keys (-1: none held); at or after
// that time ReleaseTerminalHold makes them keys.
int TerminalHoldLeftMs(long long now_ms);
void ReleaseTerminalHold(long long now_ms);

// Keys read here and not yet taken, in order.
bool TerminalKeyWaiting();
int TakeTerminalKey();

// Milliseconds of the steady clock, the time base of the functions above.
long long TerminalNowMs();

// Forgets everything (tests).
void ResetTerminalInput();

}  // namespace platform
