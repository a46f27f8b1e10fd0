// Raw mode for a terminal on standard input, restored on every ending.
#pragma once

namespace platform {

// Puts standard input in raw mode if it is a terminal (once per run).
void TerminalRawForKeys();
// Puts the terminal back as it was; safe when it was never changed.
void TerminalRestore();

}  // namespace platform
