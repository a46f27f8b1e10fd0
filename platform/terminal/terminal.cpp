// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal/terminal.h"

#include <termios.h>
#include <unistd.h>

#include <csignal>

#include "platform/runtime/ending.h"

namespace platform {
namespace {

enum Mode { Untouched, Quiet, Raw };

termios Saved{};
volatile std::sig_atomic_t Current = Untouched;
bool RawTried = false;

// Async-signal-safe, as the stop hooks and the signal endings need.
void Apply(int mode) {
  termios changed = Saved;
  changed.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  if (mode == Raw) {
    // Input only: output keeps its processing, so text still ends lines right.
    changed.c_lflag &= ~static_cast<tcflag_t>(ISIG | IEXTEN);
    changed.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
  }
  changed.c_cc[VMIN] = 1;
  changed.c_cc[VTIME] = 0;
  ::tcsetattr(0, TCSANOW, &changed);
}

volatile sig_atomic_t GivenBackForStop = 0;  // and not taken again yet

void GiveBackForStop() {
  if (Current == Untouched) return;
  ::tcsetattr(0, TCSANOW, &Saved);
  GivenBackForStop = 1;
}

// The shell may have changed the settings while the process was stopped:
// those are the ones to give back next time.
void TakeAgainAfterContinue() {
  // Not yet in the background (bg): again at the continue that brings it back.
  if (!GivenBackForStop || Current == Untouched || !TerminalInForeground(0)) return;
  GivenBackForStop = 0;
  if (::tcgetattr(0, &Saved) != 0) return;
  Apply(Current);
}

void Change(int mode) {
  if (Current == Untouched) {
    if (!::isatty(0) || ::tcgetattr(0, &Saved) != 0) return;
    AddCleanup(TerminalRestore);  // before the change, so that a signal right after finds it
    AddStopHooks(GiveBackForStop, TakeAgainAfterContinue);
  }
  Current = mode;
  Apply(mode);
}

}  // namespace

void TerminalQuietForAnswers() {
  if (Current == Untouched) Change(Quiet);
}

void TerminalRawForKeys() {
  // In the background the terminal is the shell's: raw once back (fg).
  if (RawTried || !TerminalInForeground(0)) return;
  RawTried = true;
  Change(Raw);
}

bool TerminalInForeground(int fd) {
  const pid_t owner = ::tcgetpgrp(fd);
  return owner < 0 || owner == ::getpgrp();
}

void TerminalRestore() {
  // Async-signal-safe: runs in the signal endings too. TCSANOW keeps a key
  // that is still waiting for whatever reads the terminal next.
  if (Current != Untouched) ::tcsetattr(0, TCSANOW, &Saved);
  Current = Untouched;
  RawTried = false;
}

}  // namespace platform
