// SPDX-License-Identifier: GPL-2.0-or-later
// The text console: ANSI sequences when standard output is a terminal,
// nothing but the text otherwise. Columns and rows count from 1, on an 80 by
// 25 screen; a cursor placement outside it is ignored, as on the PC. The
// sequences go straight to the terminal; text goes through Output (Write).
#pragma once

namespace platform {

void ConsoleGotoXY(int column, int row);
void ConsoleClearToEndOfLine();
void ConsoleClearScreen();  // in the text background colour, cursor to the top left
// Colours 0 to 7 of the 16-colour palette (higher numbers use their low
// three bits, as the PC's text attribute did). The terminal's own colours
// come back when the program ends.
void ConsoleTextBackground(int colour);

}  // namespace platform
