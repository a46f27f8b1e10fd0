// SPDX-License-Identifier: GPL-2.0-or-later
/* The write both floors share: one palette PNG with libpng, in the form a
 * screenshot takes (run-length matching, no filter, the rows as given, one
 * png_write_row a row). Returns the process's exit code. */
#pragma once
#include <png.h>
#include <stddef.h>
#include <stdio.h>
#include <zlib.h>

struct FloorPng {
  int width, height, depth, interlace, compression, filter_method;
  const png_color* palette;
  int colours;
  png_uint_32 phys_x, phys_y;
  int phys_unit;
  const unsigned char* rows; /* height rows of `stride` bytes, packed as the file holds them */
  size_t stride;
};

static int WriteFloorPng(const char* path, const struct FloorPng* p) {
  FILE* f = fopen(path, "wb");
  if (!f) {
    perror(path);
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
  png_set_compression_strategy(png, Z_RLE);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_IHDR(png, info, (png_uint_32)p->width, (png_uint_32)p->height, p->depth, PNG_COLOR_TYPE_PALETTE, p->interlace,
               p->compression, p->filter_method);
  png_set_PLTE(png, info, p->palette, p->colours);
  png_set_pHYs(png, info, p->phys_x, p->phys_y, p->phys_unit);
  png_write_info(png, info);
  for (int y = 0; y < p->height; ++y) png_write_row(png, p->rows + (size_t)y * p->stride);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return fclose(f) == 0 ? 0 : 1;
}
