// SPDX-License-Identifier: GPL-2.0-or-later
/* The strict floor of a headless run: a process that does nothing but
 * write the PNG that gainplot's screenshot of the sample term is, byte for
 * byte. The
 * picture is compiled in (floor_pixels.h, made at build time from this
 * build's gainplot): the rows already packed, the palette and the pixel
 * aspect, written with the screenshot's settings (fastest compression, no
 * filter). It reads no file. Usage: gainchart-floor-same-png OUT.png */
#include <png.h>
#include <stdio.h>
#include <zlib.h>

#include "floor_pixels.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s OUT.png\n", argv[0]);
    return 2;
  }
  FILE* f = fopen(argv[1], "wb");
  if (!f) {
    perror(argv[1]);
    return 1;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
  png_infop info = png ? png_create_info_struct(png) : NULL;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    fclose(f);
    return 1;
  }
  png_init_io(png, f);
  png_set_compression_level(png, Z_BEST_SPEED);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_IHDR(png, info, FloorWidth, FloorHeight, FloorDepth, PNG_COLOR_TYPE_PALETTE, FloorInterlace, FloorCompression,
               FloorFilterMethod);
  png_set_PLTE(png, info, FloorPalette, FloorColours);
  png_set_pHYs(png, info, FloorPhysX, FloorPhysY, FloorPhysUnit);
  png_write_info(png, info);
  for (int y = 0; y < FloorHeight; ++y) png_write_row(png, FloorRows[y]);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return fclose(f) == 0 ? 0 : 1;
}
