// SPDX-License-Identifier: GPL-2.0-or-later
// gainchart-display-demo [640x480|640x200|1024x768] [--poll] [--keys N]
// Opens the display, draws a test pattern and waits for a key: read with
// ReadKey (prints "key N"; with --keys, N keys read so, one line each), or
// with --poll tested in a loop and left waiting (prints "key waiting"). Exit code 0, or 1 when no display can be had.
//
// The pattern: a one-pixel border in the highest colour; in the upper half
// vertical bars of every colour from left to right (colour x * colours /
// width); in the lower half a checkerboard of 8 by 8 cells, colour 0 where
// (x / 8 + y / 8) is even and the highest colour where it is odd.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/display/display.h"
#include "platform/keyboard/keyboard.h"
#include "platform/runtime/ending.h"

namespace {

platform::Screen Pattern;

void Fill(int width, int height, int colours, bool two_colour) {
  Pattern.width = width;
  Pattern.height = height;
  Pattern.two_colour = two_colour;
  Pattern.colours = colours;
  Pattern.foreground = 10;
  Pattern.aspect_x = two_colour ? 5 : 1;  // 640x200 shown at 4:3
  Pattern.aspect_y = two_colour ? 12 : 1;
  std::vector<std::uint8_t>& pixels = Pattern.pixels.Own();
  pixels.assign(static_cast<std::size_t>(width) * height, 0);
  const int top = colours - 1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      int c;
      if (x == 0 || y == 0 || x == width - 1 || y == height - 1) c = top;
      else if (y < height / 2) c = x * colours / width;
      else c = (x / 8 + y / 8) % 2 ? top : 0;
      pixels[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>(c);
    }
}

void Render(platform::Screen& screen) { screen = Pattern; }

}  // namespace

int main(int argc, char** argv) {
  platform::StartRunTime();
  std::string mode = "640x480";
  bool poll = false;
  int keys = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--poll") == 0) poll = true;
    else if (std::strcmp(argv[i], "--keys") == 0 && i + 1 < argc) keys = std::atoi(argv[++i]);
    else mode = argv[i];
  }
  if (mode == "640x200") Fill(640, 200, 2, true);
  else if (mode == "1024x768") Fill(1024, 768, 256, false);
  else if (mode == "640x480") Fill(640, 480, 16, false);
  else {
    std::fprintf(stderr, "usage: %s [640x480|640x200|1024x768] [--poll]\n", argv[0]);
    return 2;
  }
  if (!platform::DisplayStart(Pattern.width, Pattern.height, Render)) return 1;
  std::printf("display: %s\n", platform::DisplayName());
  std::fflush(stdout);
  if (poll) {
    while (!platform::KeyPressed()) {}
    platform::DisplayStop();
    std::printf("key waiting\n");
  } else {
    int key[64];
    keys = keys < 1 ? 1 : keys > 64 ? 64 : keys;
    for (int i = 0; i < keys; ++i) key[i] = platform::ReadKey();
    platform::DisplayStop();
    for (int i = 0; i < keys; ++i) std::printf("key %d\n", key[i]);
  }
  return 0;
}
