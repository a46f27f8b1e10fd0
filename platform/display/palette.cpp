// SPDX-License-Identifier: GPL-2.0-or-later
// The screen: its palette, whether it is usable, its RGB picture.
#include "platform/display/display_interface.h"

namespace platform {
namespace {

// Turns colour numbers into 0xRRGGBB values and whole screens into RGB pictures. ScreenToRgb
// checks the screen with ScreenUsable, then sends each pixel through ScreenRgb, which picks the
// two-colour, 16-colour or 256-colour rule. PaletteRgb works out the last from this table, a 6x6x6
// cube and a grey ramp.
constexpr std::uint32_t Standard16[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                          0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                          0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

constexpr std::uint32_t CubeLevel(int step) { return step == 0 ? 0 : 55 + 40 * static_cast<std::uint32_t>(step); }

}  // namespace

std::uint32_t PaletteRgb(int colour) {
  const int c = colour & 255;
  if (c < 16) return Standard16[c];
  if (c < 232) {
    const int i = c - 16;
    // Colour 208 gives i = 192, so steps 5, 2 and 0: levels 255, 135 and 0, or 0xFF8700.
    return CubeLevel(i / 36) << 16 | CubeLevel(i / 6 % 6) << 8 | CubeLevel(i % 6);
  }
  const std::uint32_t grey = 8 + 10 * static_cast<std::uint32_t>(c - 232);
  return grey << 16 | grey << 8 | grey;
}

std::uint32_t ScreenRgb(const Screen& screen, std::uint8_t colour) {
  // Any non-zero pixel takes the foreground, whatever its value.
  if (screen.two_colour) return colour ? Standard16[screen.foreground & 15] : 0;
  return screen.colours == 256 ? PaletteRgb(colour) : Standard16[colour & 15];
}

bool ScreenUsable(const Screen& screen) {
  // The signs are tested first: a negative side cast to size_t would turn huge.
  return screen.width > 0 && screen.height > 0 && screen.width <= MaxScreenSide && screen.height <= MaxScreenSide &&
         screen.pixels.View().size() >=
             static_cast<std::size_t>(screen.width) * static_cast<std::size_t>(screen.height);
}

void ScreenToRgb(const Screen& screen, std::uint32_t* rgb) {
  // An unusable screen leaves rgb untouched; otherwise rgb needs room for width * height values.
  if (!ScreenUsable(screen)) return;
  const std::span<const std::uint8_t> pixels = screen.pixels.View();
  const std::size_t count = static_cast<std::size_t>(screen.width) * static_cast<std::size_t>(screen.height);
  for (std::size_t i = 0; i < count; ++i) rgb[i] = ScreenRgb(screen, pixels[i]);
}

}  // namespace platform
