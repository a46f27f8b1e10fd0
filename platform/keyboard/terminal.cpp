#include "platform/keyboard/terminal.h"

#include <termios.h>
#include <unistd.h>

#include "platform/runtime/ending.h"

namespace platform {
namespace {

termios Saved{};
bool Changed = false;
bool Tried = false;

}  // namespace

void TerminalRawForKeys() {
  if (Tried) return;
  Tried = true;
  if (!::isatty(0) || ::tcgetattr(0, &Saved) != 0) return;
  termios raw = Saved;
  // Input only: output keeps its processing, so text still ends lines right.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  AddCleanup(TerminalRestore);  // first, so that a signal right after finds it
  Changed = true;
  if (::tcsetattr(0, TCSANOW, &raw) != 0) Changed = false;
}

void TerminalRestore() {
  // Async-signal-safe: runs in the signal endings too. TCSANOW keeps a key
  // that is still waiting for whatever reads the terminal next.
  if (Changed) ::tcsetattr(0, TCSANOW, &Saved);
  Changed = false;
  Tried = false;
}

}  // namespace platform
