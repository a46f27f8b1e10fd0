// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal/terminal.h"

#include <termios.h>
#include <unistd.h>

#include <csignal>

#include "platform/runtime/ending.h"

namespace platform {
namespace {

enum Mode { Untouched, Quiet, Raw };

// The terminal's settings as found, and what the run made of them: one
// record; what the signal handlers touch is sig_atomic_t.
struct TerminalSettings {
  termios saved{};
  volatile std::sig_atomic_t current = Untouched;
  bool raw_tried = false;
  volatile std::sig_atomic_t given_back_for_stop = 0;  // and not taken again yet
};
TerminalSettings Settings;

// Async-signal-safe, as the stop hooks and the signal endings need.
void Apply(int mode) {
  termios changed = Settings.saved;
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

void GiveBackForStop() {
  if (Settings.current == Untouched) return;
  ::tcsetattr(0, TCSANOW, &Settings.saved);
  Settings.given_back_for_stop = 1;
}

// The shell may have changed the settings while the process was stopped:
// those are the ones to give back next time.
void TakeAgainAfterContinue() {
  // Not yet in the background (bg): again at the continue that brings it back.
  if (!Settings.given_back_for_stop || Settings.current == Untouched || !TerminalInForeground(0)) return;
  Settings.given_back_for_stop = 0;
  if (::tcgetattr(0, &Settings.saved) != 0) return;
  Apply(Settings.current);
}

void Change(int mode) {
  if (Settings.current == Untouched) {
    if (!::isatty(0) || ::tcgetattr(0, &Settings.saved) != 0) return;
    AddCleanup(TerminalRestore);  // before the change, so that a signal right after finds it
    AddStopHooks(GiveBackForStop, TakeAgainAfterContinue);
  }
  Settings.current = mode;
  Apply(mode);
}

}  // namespace

void TerminalQuietForAnswers() {
  if (Settings.current == Untouched) Change(Quiet);
}

void TerminalRawForKeys() {
  // In the background the terminal is the shell's: raw once back (fg).
  if (Settings.raw_tried || !TerminalInForeground(0)) return;
  Settings.raw_tried = true;
  Change(Raw);
}

bool TerminalInForeground(int fd) {
  const pid_t owner = ::tcgetpgrp(fd);
  return owner < 0 || owner == ::getpgrp();
}

void TerminalRestore() {
  // Async-signal-safe: runs in the signal endings too. TCSANOW keeps a key
  // that is still waiting for whatever reads the terminal next. Given back
  // for a stop and not taken again (a job ended in the background), the
  // settings are the shell's: they stay, and no SIGTTOU stops the ending.
  if (Settings.current != Untouched && !Settings.given_back_for_stop) ::tcsetattr(0, TCSANOW, &Settings.saved);
  Settings.current = Untouched;
  Settings.given_back_for_stop = 0;
  Settings.raw_tried = false;
}

}  // namespace platform
