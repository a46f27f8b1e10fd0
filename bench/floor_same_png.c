// SPDX-License-Identifier: GPL-2.0-or-later
/* The strict floor of a headless run: a process that does nothing but
 * write the PNG that gainplot's screenshot of the sample term is, byte for
 * byte. The picture is compiled in (floor_pixels.h, made at build time
 * from this build's gainplot): the rows already packed, the palette and the pixel
 * aspect, written with the screenshot's settings (run-length matching, no
 * filter). It reads no file. Usage: gainchart-floor-same-png OUT.png */
#include <stdio.h>

#include "floor_png.h"
#include "floor_pixels.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s OUT.png\n", argv[0]);
    return 2;
  }
  const struct FloorPng picture = {.width = FloorWidth,
                                   .height = FloorHeight,
                                   .depth = FloorDepth,
                                   .interlace = FloorInterlace,
                                   .compression = FloorCompression,
                                   .filter_method = FloorFilterMethod,
                                   .palette = FloorPalette,
                                   .colours = FloorColours,
                                   .phys_x = FloorPhysX,
                                   .phys_y = FloorPhysY,
                                   .phys_unit = FloorPhysUnit,
                                   .rows = &FloorRows[0][0],
                                   .stride = sizeof FloorRows[0]};
  return WriteFloorPng(argv[1], &picture);
}
