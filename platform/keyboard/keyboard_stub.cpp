// Placeholder until the keyboard lands: keys from standard input.
#include "platform/keyboard/keyboard.h"

#include <unistd.h>

namespace platform {
bool KeyPressed() { return true; }
int ReadKey() {
  unsigned char c = 13;
  if (::read(0, &c, 1) != 1) return 13;
  return c == 10 ? 13 : c;
}
}  // namespace platform
