// The keyboard: DOS character codes (Enter 13, Escape 27, Backspace 8,
// Ctrl-C 3; other keys as 0 followed by a code). Keys come from the window
// when one is open, else from standard input. When no key can ever come
// (end of input, window closed) a key is always waiting and reads as Enter.
#pragma once

namespace platform {

// Whether a key is waiting; removes nothing.
bool KeyPressed();
// Waits for a key and removes it.
int ReadKey();

}  // namespace platform
