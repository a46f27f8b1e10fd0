// Placeholder until the console lands: nothing but the text.
#include "platform/console/console.h"

namespace platform {
void ConsoleGotoXY(int, int) {}
void ConsoleClearToEndOfLine() {}
void ConsoleClearScreen() {}
void ConsoleTextBackground(int) {}
}  // namespace platform
