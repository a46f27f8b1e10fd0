// SPDX-License-Identifier: GPL-2.0-or-later
// What the display and the sixel module (gainchart-sixel.so, the only code
// that links libsixel) say to each other: frames of palette indices in,
// sixel bytes out.
#pragma once
#include <cstdint>

namespace platform {

constexpr int SixelModuleVersion = 1;

struct SixelModule {
  int version;
  // Writes width x height pixels, each an index into `palette` (0xRRGGBB,
  // `colours` entries, 2 to 256), to fd as one sixel image. The encoder may
  // change the pixels. False with a reason in `error`.
  bool (*draw)(int fd, std::uint8_t* pixels, int width, int height, const std::uint32_t* palette, int colours,
               char* error, int error_size);
};

}  // namespace platform

// The module's one exported symbol.
#define GAINCHART_SIXEL_ENTRY "GainchartSixelModule"
extern "C" const platform::SixelModule* GainchartSixelModule();
