/*
 * Prepares the shared Kit state for tests that draw on a plain byte buffer without entering
 * graphics, and reads the pixels back. A test hands its buffer to KitDefaults, draws through the
 * kit, then asks Lit or LitPixels, which find rows through RowOffset. The font maker is
 * independent of that state.
 */
#include "tests/chartkit/kit1_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "chartkit/errors.h"
#include "chartkit/lines.h"
#include "chartkit/start.h"
#include "chartkit/windows.h"
#include "platform/runtime/output.h"

namespace kittest {

void KitDefaults(std::uint8_t* raster) {
  using namespace chartkit;
  Kit.errors.ErrorMessages = false;
  Kit.errors.ErrorHalt = false;
  for (WindowRecord& w : Kit.windows.WindowTable) w.caption.clear();
  DefaultAreas();
  DefaultModes();
  // Set again after the defaults, so that messages are off whatever those calls leave in the flag.
  Kit.errors.ErrorMessages = false;
  Kit.raster.DrawTarget = raster;
}

bool Lit(const std::uint8_t* raster, int x, int y) {
  return raster[chartkit::RowOffset(static_cast<std::int16_t>(y)) + x / 8] & (0x80 >> (x % 8));
}

std::vector<std::pair<int, int>> LitPixels(const std::uint8_t* raster) {
  std::vector<std::pair<int, int>> lit;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 640; ++x)
      if (Lit(raster, x, y)) lit.emplace_back(x, y);
  return lit;
}

std::vector<std::uint8_t> TestCellFont() {
  std::vector<std::uint8_t> font(2048);
  for (int g = 0; g < 256; ++g)
    for (int r = 0; r < 8; ++r) font[8 * g + r] = static_cast<std::uint8_t>(g ^ r);
  return font;
}

}  // namespace kittest
