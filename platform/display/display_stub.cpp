// Placeholder until the display lands: headless, no screenshot.
#include "platform/display/display.h"

namespace platform {
namespace {
// Keeps one flag, which a start sets and a stop clears; the arguments of a start are ignored.
bool Active = false;
}
bool DisplayStart(int, int, RenderFn) { return Active = true; }
void DisplayStop() { Active = false; }
bool DisplayActive() { return Active; }
std::uint32_t PaletteRgb(int colour) {
  static const std::uint32_t Palette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                            0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                            0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  // The mask keeps the low four bits, so 17 gives entry 1 and -1 entry 15.
  return Palette[colour & 15];
}
}  // namespace platform
