// SPDX-License-Identifier: GPL-2.0-or-later
// The sixel module: palette frames encoded by libsixel, written to a terminal.
#include "platform/terminal/sixel_module.h"

#include <sixel/sixel.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace platform {
namespace {

// libsixel hands its buffer over in pieces; a terminal may take each in
// several writes.
int WriteAll(char* data, int size, void* priv) {
  // Points at Draw's own fd parameter, which outlives the encoding.
  const int fd = *static_cast<int*>(priv);
  while (size > 0) {
    const ssize_t n = ::write(fd, data, static_cast<std::size_t>(size));
    // A signal came before any byte was taken: the same piece is tried again.
    if (n < 0 && errno == EINTR) continue;
    // Zero ends it too, or the loop could spin without progress.
    if (n <= 0) return -1;
    data += n;
    size -= static_cast<int>(n);
  }
  return 0;
}

bool Draw(int fd, std::uint8_t* pixels, int width, int height, const std::uint32_t* palette, int colours, char* error,
          int error_size) {
  // The upper bound keeps the palette copy inside rgb: 256 colours fill exactly its 768 bytes.
  if (colours < 2 || colours > 256 || width <= 0 || height <= 0) {
    std::snprintf(error, static_cast<std::size_t>(error_size), "no frame to draw");
    return false;
  }
  unsigned char rgb[256 * 3];
  for (int i = 0; i < colours; ++i) {
    // The casts keep the low byte: 0x12AB34 becomes 0x12, 0xAB, 0x34.
    rgb[3 * i] = static_cast<unsigned char>(palette[i] >> 16);
    rgb[3 * i + 1] = static_cast<unsigned char>(palette[i] >> 8);
    rgb[3 * i + 2] = static_cast<unsigned char>(palette[i]);
  }
  sixel_output_t* output = nullptr;
  sixel_dither_t* dither = nullptr;
  SIXELSTATUS status = sixel_output_new(&output, WriteAll, &fd, nullptr);
  if (SIXEL_SUCCEEDED(status)) status = sixel_dither_new(&dither, colours, nullptr);
  if (SIXEL_SUCCEEDED(status)) {
    sixel_dither_set_palette(dither, rgb);
    // One byte a pixel, each an index into the palette just set.
    sixel_dither_set_pixelformat(dither, SIXEL_PIXELFORMAT_PAL8);
    status = sixel_encode(pixels, width, height, 8, dither, output);
  }
  // Released before the status is looked at, so failures free them too; a null one was never made.
  if (dither) sixel_dither_unref(dither);
  if (output) sixel_output_unref(output);
  if (SIXEL_FAILED(status)) {
    std::snprintf(error, static_cast<std::size_t>(error_size), "%s", sixel_helper_format_error(status));
    return false;
  }
  return true;
}

const SixelModule Module = {SixelModuleVersion, Draw};

}  // namespace
}  // namespace platform

// C linkage keeps the name unmangled, so it can be looked up in the loaded module; default
// visibility exports it even from a build that hides symbols.
extern "C" __attribute__((visibility("default"))) const platform::SixelModule* GainchartSixelModule() {
  return &platform::Module;
}
