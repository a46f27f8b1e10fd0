// SPDX-License-Identifier: GPL-2.0-or-later
/* The floor of a headless run, as the screenshot budget was set against
 * it: a process that draws a simple picture of its own (two axes and a
 * line) and writes it as one 640x480 16-colour PNG with libpng, in the
 * form a screenshot takes (4-bit palette, the standard 16 colours, run-length
 * matching, no filter, square pixels). floor_same_png.c is the strict
 * one. Usage: gainchart-floor OUT.png */
#include <stdio.h>

#include "floor_png.h"

enum { Width = 640, Height = 480 };

static const unsigned Palette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                                     0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

static unsigned char Pixels[Height][Width]; /* colour numbers */
static unsigned char Packed[Height][Width / 2];

/* Something to compress: two axes in white and a rising line, as a chart has. */
static void Draw(void) {
  for (int x = 63; x < Width; ++x) Pixels[431][x] = 15;
  for (int y = 0; y <= 431; ++y) Pixels[y][63] = 15;
  for (int x = 65; x < 625; ++x) Pixels[431 - (x - 65) * 300 / 560][x] = 15;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s OUT.png\n", argv[0]);
    return 2;
  }
  Draw();
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; x += 2) Packed[y][x / 2] = (unsigned char)(Pixels[y][x] << 4 | Pixels[y][x + 1]);

  png_color colours[16];
  for (int i = 0; i < 16; ++i) {
    colours[i].red = (png_byte)(Palette[i] >> 16);
    colours[i].green = (png_byte)(Palette[i] >> 8);
    colours[i].blue = (png_byte)Palette[i];
  }
  const struct FloorPng picture = {.width = Width,
                                   .height = Height,
                                   .depth = 4,
                                   .interlace = PNG_INTERLACE_NONE,
                                   .compression = PNG_COMPRESSION_TYPE_DEFAULT,
                                   .filter_method = PNG_FILTER_TYPE_DEFAULT,
                                   .palette = colours,
                                   .colours = 16,
                                   .phys_x = 1,
                                   .phys_y = 1,
                                   .phys_unit = PNG_RESOLUTION_UNKNOWN,
                                   .rows = &Packed[0][0],
                                   .stride = sizeof Packed[0]};
  return WriteFloorPng(argv[1], &picture);
}
