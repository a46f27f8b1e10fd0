// SPDX-License-Identifier: GPL-2.0-or-later
// The settings of a terminal on standard input, changed for the run and put
// back on every ending and while the process is stopped (Ctrl-Z).
#pragma once

namespace platform {

// Quiet: no echo and no line editing (signal keys still work), so that the
// terminal's answers to the display's questions are neither shown nor held
// for a line end. Used from the question on, if a terminal.
void TerminalQuietForAnswers();
// Raw: as quiet, and Ctrl-C, Ctrl-Z and the flow keys are keys too, as the
// programs' keyboard gave them. From the first key wait to the end of the
// run (once per run).
void TerminalRawForKeys();
// Puts the terminal back as it was; safe when it was never changed.
void TerminalRestore();
// Whether this process owns terminal `fd` now (true where fd is no
// terminal). A job continued in the background (bg) must leave the
// terminal to the shell until it is brought back. Async-signal-safe.
bool TerminalInForeground(int fd);

}  // namespace platform
