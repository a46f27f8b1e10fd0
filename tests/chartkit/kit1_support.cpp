#include "tests/chartkit/kit1_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "chartkit/errors.h"
#include "chartkit/lines.h"
#include "chartkit/windows.h"
#include "platform/runtime/output.h"

namespace kittest {

void KitDefaults(std::uint8_t* raster) {
  using namespace chartkit;
  Kit.raster.DrawTarget = raster;
  Kit.errors.ErrorMessages = false;
  Kit.errors.ErrorHalt = false;
  for (std::int16_t n = 1; n <= 4; ++n) SetWorldArea(n, 0, 0, 639, 199);
  Kit.windows.HighestWorld = 1;
  for (std::int16_t n = 1; n <= 16; ++n) {
    Kit.windows.WindowTable[n - 1].caption.clear();
    SetWindowArea(n, 0, 0, 79, 199);
  }
  Kit.windows.HighestWindow = 1;
  UseWorld(1);
  UseWindow(1);
  Kit.raster.Ink = 255;
  Kit.windows.Clipping = true;
  Kit.windows.PixelMode = false;
  Kit.windows.ViewInPixels = false;
  Kit.windows.Captions = false;
  Kit.windows.CaptionAtTop = true;
  Kit.errors.LastKitError = -1;
  ChooseLineStyle(0);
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
