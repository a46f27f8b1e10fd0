// The text console: ANSI sequences when standard output is a terminal,
// nothing but the text otherwise. Columns and rows count from 1.
#pragma once

namespace platform {

void ConsoleGotoXY(int column, int row);
void ConsoleClearToEndOfLine();
void ConsoleClearScreen();
void ConsoleTextBackground(int colour);

}  // namespace platform
