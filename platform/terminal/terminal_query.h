// SPDX-License-Identifier: GPL-2.0-or-later
// Asking the terminal what it can do: whether it draws sixel graphics, its
// text area and cell size in pixels, and the largest picture it draws. The
// answers come on standard input among the keys (terminal_input.h), or on
// another descriptor of the terminal when standard input is not it.
#pragma once
#include <cstddef>

namespace platform {

// How long the terminal has at first to answer whether it draws sixel
// graphics: a local one answers within milliseconds. Over SSH the answer
// crosses the link twice; a second covers the round trips of far hosts and
// slow links (satellite, mobile) while costing a terminal that never answers
// one second once. A later answer still counts: the picture shows then.
constexpr int TerminalAnswerMs = 200;
constexpr int TerminalAnswerSshMs = 1000;
// The first deadline for this run: longer where SSH_CONNECTION or SSH_TTY is set.
int TerminalFirstDeadlineMs(const char* ssh_connection, const char* ssh_tty);

// Whether a primary device-attributes answer (ESC [ ? 62 ; 4 ; ... c, found
// anywhere in `bytes`) lists sixel graphics (attribute 4).
bool AnswerListsSixel(const char* bytes, std::size_t size);
// Asks the terminal on fd for its device attributes and waits at most
// timeout_ms for the answer. False without asking when the run is not in
// the terminal's foreground (the terminal would stop it).
bool TerminalDrawsSixel(int fd, int timeout_ms);

// Asks the terminal on standard output, when it is the terminal on standard
// input too, whether it draws sixel (and the largest picture it draws, and
// with `sizes` its text area and cell size, first); the answers are read
// from among the keys for at most deadline_ms: 1 sixel, 0 not, -1 no answer
// yet (a later one still counts). An answer still due when the run ends is
// waited for, up to TerminalAnswerSshMs after the question, and swallowed.
int AskTerminalAmongKeys(int deadline_ms, bool sizes);
// Asks the text area and the cell size again (after a resize).
void AskTerminalSizes();

}  // namespace platform
