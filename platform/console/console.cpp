// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/console/console.h"

#include <unistd.h>

#include <cstdio>
#include <string_view>

#include "platform/runtime/ending.h"
#include "platform/runtime/output.h"

namespace platform {
namespace {

constexpr int Columns = 80;
constexpr int Rows = 25;

bool ToTerminal() { return ::isatty(1) == 1; }

void Send(std::string_view sequence) {
  if (ToTerminal()) WriteToStdout(sequence);
}

// The terminal's own colours again, and the rest of the cursor's row (where
// the shell writes next) in its own background: on a screen cleared in a
// colour the terminal does not use by default (black on a white terminal)
// the cursor would not show. The rest of the screen keeps the colour it
// was cleared in. write(2) only: safe in a signal ending.
void RestoreColours() { WriteToStdout("\x1b[0m\x1b[K"); }

}  // namespace

void ConsoleGotoXY(int column, int row) {
  if (column < 1 || column > Columns || row < 1 || row > Rows) return;
  char sequence[16];
  std::snprintf(sequence, sizeof sequence, "\x1b[%d;%dH", row, column);
  Send(sequence);
}

void ConsoleClearToEndOfLine() { Send("\x1b[K"); }

void ConsoleClearScreen() { Send("\x1b[2J\x1b[H"); }

void ConsoleTextBackground(int colour) {
  if (!ToTerminal()) return;
  // The PC numbers blue 1 and red 4; ANSI the other way round.
  static const char Ansi[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};
  const char sequence[] = {'\x1b', '[', '4', Ansi[colour & 7], 'm'};
  WriteToStdout(std::string_view(sequence, sizeof sequence));
  AddCleanup(RestoreColours);
}

}  // namespace platform
