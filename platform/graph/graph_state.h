// SPDX-License-Identifier: GPL-2.0-or-later
// State shared by the parts of the graphics library: one instance for the
// whole run, as the old library had it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graph/file_formats.h"

namespace platform::graph_internal {

struct ModeInfo {
  std::string name;
  int width = 0, height = 0, colours = 0, aspect_x = 1, aspect_y = 1;
};

struct DriverInfo {
  int number = 0;
  std::string name;
  std::vector<ModeInfo> modes;
};

// What a data file turned out to be.
enum class FileVerdict { Ok, Missing, Unreadable, NotOurs, Damaged };

// Reads a whole data file through the DOS file access; files larger than
// any file of this library are damaged.
FileVerdict ReadDataFile(const std::string& name, std::vector<std::uint8_t>& bytes, int& dos_error);
FileVerdict ParseDriverFile(const std::vector<std::uint8_t>& bytes, int number, DriverInfo& driver);
// The driver file of a driver number 1 to 10, e.g. "EGAVGA.BGI".
const char* DriverFileName(int number);

// One line on standard error, prefixed with the program's name.
void Complain(const std::string& line);
std::string VerdictText(FileVerdict verdict, int dos_error);

// What is known of the frame's pixels. The frame outlives a start of
// graphics, and so does this (InitGraph keeps it).
struct FrameMarks {
  // Whether a pixel may have been stored since the frame was last cleared
  // (entering a mode): a mode whose part is still clear is not cleared again.
  bool drawn = false;
  // While nothing is drawn, the frame's first `clear` bytes are zero: all
  // of them at the start, as the frame is static.
  std::size_t clear = static_cast<std::size_t>(graph_files::MaxWidth) * graph_files::MaxHeight;
};

struct GraphState {
  bool active = false;
  FrameMarks frame;
  DriverInfo driver;
  int mode = 0;
  int width = 0, height = 0, max_colour = 0;
  int result = 0;
  std::string path;  // folder of the driver and font files, "" or ending in '/'
  // drawing
  int colour = 0;
  // The viewport in screen pixels, inclusive; drawing is relative to its
  // top left corner and cut at its edges while `clip`.
  int viewport_left = 0, viewport_top = 0, viewport_right = 0, viewport_bottom = 0;
  bool clip = true;
  int position_x = 0, position_y = 0;  // the current position (MoveTo, LineTo, OutText), viewport-relative
  // text
  int font = 0, direction = 0, size = 1;
  bool user_size = false;
  // SetUserCharSize: widths times mult_x / div_x, heights times mult_y / div_y.
  int mult_x = 1, div_x = 1, mult_y = 1, div_y = 1;
};

extern GraphState Graph;
extern std::uint8_t Frame[graph_files::MaxWidth * graph_files::MaxHeight];

// Every pixel goes into the frame here, so that Graph.frame holds; anything
// else may write only zeros into it (ClearViewPort).
inline void StorePixel(std::size_t at, std::uint8_t colour) {
  Frame[at] = colour;
  Graph.frame.drawn = true;
}

// Absolute screen coordinates, clipped to the viewport (when clipping is on)
// and always to the screen. Inline: text plots its pixels one by one.
inline void PlotPixel(std::int64_t x, std::int64_t y) {
  if (Graph.clip &&
      (x < Graph.viewport_left || x > Graph.viewport_right || y < Graph.viewport_top || y > Graph.viewport_bottom))
    return;
  if (x < 0 || y < 0 || x >= Graph.width || y >= Graph.height) return;
  StorePixel(static_cast<std::size_t>(y * Graph.width + x), static_cast<std::uint8_t>(Graph.colour));
}
void DrawSegment(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2);

void ResetText();
void ForgetFonts();

}  // namespace platform::graph_internal
