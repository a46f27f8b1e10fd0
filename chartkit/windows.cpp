// SPDX-License-Identifier: GPL-2.0-or-later
#include "chartkit/windows.h"

#include <algorithm>
#include <cmath>

#include "chartkit/errors.h"
#include "chartkit/raster.h"

namespace chartkit {

namespace {

constexpr std::int16_t ProcSetWorldArea = 1;
constexpr std::int16_t ProcUseWorld = 2;
// Shared by ResizeWindow, and so SetWindowArea, and by SetWindowCaption.
constexpr std::int16_t ProcWindowArea = 3;
constexpr std::int16_t ProcUseWindow = 4;
constexpr std::int16_t ErrorNumber = 2;  // window or world number out of range
constexpr std::int16_t ErrorArea = 3;    // unusable area

}  // namespace

void CaptionsOn() { Kit.windows.Captions = true; }
void CaptionsOff() { Kit.windows.Captions = false; }

void SetWorldArea(std::int16_t n, Real x1, Real y1, Real x2, Real y2) {
  if (n < 1 || n > WorldCount) return ReportKitError(ProcSetWorldArea, ErrorNumber);
  // Equal edges would make UseWindow divide by zero. Reversed edges are accepted and give a
  // negative scale, which mirrors that axis.
  if (x1 == x2 || y1 == y2) return ReportKitError(ProcSetWorldArea, ErrorArea);
  Kit.windows.WorldTable[n - 1] = {x1, y1, x2, y2};
  // The mark only rises here, and UseWorld accepts every number up to it: setting world 3 first
  // also opens world 2 with whatever its record holds.
  if (n > Kit.windows.HighestWorld) Kit.windows.HighestWorld = n;
}

// Copies the edges alone. The scales and offsets still belong to the previous world until
// UseWindow is called.
void UseWorld(std::int16_t n) {
  if (n < 1 || n > Kit.windows.HighestWorld || n > WorldCount) return ReportKitError(ProcUseWorld, ErrorNumber);
  const WorldRecord& w = Kit.windows.WorldTable[n - 1];
  Kit.windows.ActiveView.world_x1 = w.X1;
  Kit.windows.ActiveView.world_x2 = w.X2;
  Kit.windows.ActiveView.world_y1 = w.Y1;
  Kit.windows.ActiveView.world_y2 = w.Y2;
}

// Columns are bytes, 0 to 79, and rows are pixels, 0 to 199, both ends included. The caption is
// kept, which DrawCaptionBand depends on when it moves the top edge. The active view does not
// follow until UseWindow.
void ResizeWindow(std::int16_t n, std::int16_t c1, std::int16_t r1, std::int16_t c2, std::int16_t r2) {
  if (n < 1 || n > WindowCount) return ReportKitError(ProcWindowArea, ErrorNumber);
  if (c1 > c2 || r1 > r2 || c1 < 0 || c2 > LastByteColumn || r1 < 0 || r2 > LastRow)
    return ReportKitError(ProcWindowArea, ErrorArea);
  WindowRecord& w = Kit.windows.WindowTable[n - 1];
  w.band_drawn = false;
  w.first_column = c1;
  w.first_row = r1;
  w.last_column = c2;
  w.last_row = r2;
  if (n > Kit.windows.HighestWindow) Kit.windows.HighestWindow = n;
}

void SetWindowArea(std::int16_t n, std::int16_t c1, std::int16_t r1, std::int16_t c2, std::int16_t r2) {
  ResizeWindow(n, c1, r1, c2, r2);
  if (Kit.errors.LastKitError != -1 || n < 1 || n > WindowCount) return;
  WindowRecord& w = Kit.windows.WindowTable[n - 1];
  w.caption.clear();
  w.band_at_top = true;
  w.band_drawn = false;
}

// Changes the record and draws nothing; the text appears at the next FrameWindow that has room for
// it.
void SetWindowCaption(std::int16_t n, std::string_view caption) {
  if (n < 1 || n > WindowCount) return ReportKitError(ProcWindowArea, ErrorNumber);
  Kit.windows.WindowTable[n - 1].caption = std::string(caption.substr(0, CaptionLength));
}

void UseWindow(std::int16_t n) {
  if (n < 1 || n > Kit.windows.HighestWindow || n > WindowCount) return ReportKitError(ProcUseWindow, ErrorNumber);
  Kit.windows.ActiveWindow = n;
  const WindowRecord& w = Kit.windows.WindowTable[n - 1];
  ViewRecord& view = Kit.windows.ActiveView;
  view.first_column = w.first_column;
  view.first_row = w.first_row;
  view.last_column = w.last_column;
  view.last_row = w.last_row;
  // Maps the world's edges onto the window's first and last pixels. Columns 10 to 19 with a world
  // from 0 to 158 give 79 / 158 = 0.5 and an offset of 80, so 0 lands on pixel 80 and 158 on pixel
  // 159. Y1 lands on the top row.
  view.scale_x = (8.0 * (w.last_column - w.first_column) + 7) / (view.world_x2 - view.world_x1);
  view.scale_y = Real(w.last_row - w.first_row) / (view.world_y2 - view.world_y1);
  view.offset_x = 8.0 * w.first_column - view.world_x1 * view.scale_x;
  view.offset_y = w.first_row - view.world_y1 * view.scale_y;
}

// A point outside the world gives a pixel outside the window; nothing is clipped here.
std::int16_t WorldToPixelX(Real x) {
  return TruncPixel(x * Kit.windows.ActiveView.scale_x + Kit.windows.ActiveView.offset_x);
}
std::int16_t WorldToPixelY(Real y) {
  return TruncPixel(y * Kit.windows.ActiveView.scale_y + Kit.windows.ActiveView.offset_y);
}

void FillWindowTile(const std::array<std::uint8_t, 8>& pattern) {
  // The bounds are public state: only bytes of the raster are written.
  const int c1 = std::max<int>(Kit.windows.ActiveView.first_column, 0);
  const int c2 = std::min<int>(Kit.windows.ActiveView.last_column, LastByteColumn);
  const int r1 = std::max<int>(Kit.windows.ActiveView.first_row, 0);
  const int r2 = std::min<int>(Kit.windows.ActiveView.last_row, LastRow);
  for (int y = r1; y <= r2; ++y) {
    std::uint8_t* row = Kit.raster.DrawTarget + RowOffset(static_cast<std::int16_t>(y));
    // The tile is tied to the screen's rows, not the window's, so neighbouring windows match: a
    // window starting at row 10 begins with pattern[2]. Whole bytes are replaced, whatever the
    // ink.
    for (int c = c1; c <= c2; ++c) row[c] = pattern[y % 8];
  }
}

// The same byte in all eight rows gives vertical stripes: AAh sets every second column, 0 clears
// the window and FFh fills it.
void FillWindowPattern(std::uint8_t b) {
  std::array<std::uint8_t, 8> pattern;
  pattern.fill(b);
  FillWindowTile(pattern);
}

}  // namespace chartkit
