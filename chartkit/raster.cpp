// SPDX-License-Identifier: GPL-2.0-or-later
#include "chartkit/raster.h"

#include <cstring>

#include "platform/console/console.h"
#include "platform/runtime/dosfile.h"
#include "platform/runtime/runerror.h"
#include "platform/video/video.h"

namespace chartkit {

namespace {

// KitModule and the operation number go together to RunError as the place of a failed font read.
constexpr std::uint16_t KitModule = 0x0002;
constexpr std::uint16_t ReadCellFontOperation = 0x0001;

// Zeroing the table first means a font file that does not open leaves blank cells, not stale data,
// and the kit goes on. A file that opens but holds less than the whole table is a run-time error
// instead. CellFontLoaded is raised in the missing-file case too, so EnterGraphics does not look
// for the file again.
void LoadCellFont() {
  Kit.raster.CellFont.fill(0);
  platform::dos::File file;
  if (platform::dos::Open(file, "8x8.FON") == platform::dos::DosOk) {
    std::size_t delivered = 0;
    const int result = platform::dos::Read(file, Kit.raster.CellFont.data(), Kit.raster.CellFont.size(), delivered);
    // Closed before the result is judged, so the error path does not leave the file open.
    platform::dos::Close(file);
    if (result != platform::dos::DosOk || delivered < Kit.raster.CellFont.size())
      platform::RunError(platform::RunErrorReadFailed, {KitModule, ReadCellFontOperation});
  }
  Kit.raster.CellFontLoaded = true;
}

// Keeps the cursor within columns 1 to 80 and rows 1 to 25. Backspace moves left without erasing.
// A line feed on row 25 stays there, as nothing scrolls, and a character in column 80 is
// overwritten by the next one, as nothing wraps.
void WriteCharacter(std::uint8_t c) {
  switch (c) {
    case 8:
      if (Kit.raster.TextColumn > 1) --Kit.raster.TextColumn;
      break;
    case 10:
      if (Kit.raster.TextRow < TextRows) ++Kit.raster.TextRow;
      break;
    case 13: Kit.raster.TextColumn = 1; break;
    default:
      DrawTextCell(c);
      if (Kit.raster.TextColumn < TextColumns) ++Kit.raster.TextColumn;
  }
}

}  // namespace

std::uint8_t* VisibleScreen() { return platform::VideoMemory; }

void DrawSpan(std::int16_t x1, std::int16_t x2, std::int16_t y) {
  std::uint16_t a = static_cast<std::uint16_t>(x1);
  std::uint16_t b = static_cast<std::uint16_t>(x2);
  // The unsigned copies let one comparison catch both sides: -1 becomes 65535, which is above 639.
  if (a > LastColumn || b > LastColumn || static_cast<std::uint16_t>(y) > LastRow) return;
  if (a > b) std::swap(a, b);
  // From a distance of 16 on, at least one whole byte lies between the two end bytes, so the count
  // given to memset below is never zero or negative.
  if (b - a < 16) {
    for (int x = a; x <= b; ++x) PlotPixel(static_cast<std::int16_t>(x), y);
    return;
  }
  // For a = 5 and b = 30 this plots 5 to 8, the next loop plots 24 to 30, and memset fills bytes 1
  // and 2, pixels 8 to 23. Pixel 8 is written twice, which does no harm because both writes use
  // the same ink.
  for (int x = a; x <= 8 * (a / 8) + 8; ++x) PlotPixel(static_cast<std::int16_t>(x), y);
  for (int x = 8 * (b / 8); x <= b; ++x) PlotPixel(static_cast<std::int16_t>(x), y);
  const int middle = b / 8 - a / 8 - 1;
  std::memset(Kit.raster.DrawTarget + RowOffset(y) + a / 8 + 1, Kit.raster.Ink == 255 ? 0xFF : 0x00,
              static_cast<std::size_t>(middle));
}

// Any number but 2, or 2 without a buffer, selects the visible screen, so DrawTarget always gets a
// place to draw.
void SelectScreen(std::int16_t n) {
  if (OffscreenEnabled && n == 2 && Kit.raster.OffscreenBuffer) Kit.raster.DrawTarget = Kit.raster.OffscreenBuffer;
  else Kit.raster.DrawTarget = VisibleScreen();
}

void ClearScreen() { std::memset(Kit.raster.DrawTarget, 0, DisplayedBytes); }

// Exchanges the contents and leaves DrawTarget alone: drawing continues in the same memory, which
// now holds the other picture. A second call puts both pictures back.
void SwapScreens() {
  if (!OffscreenEnabled || !Kit.raster.OffscreenBuffer) return;
  std::uint8_t* screen = VisibleScreen();
  for (int i = 0; i < DisplayedBytes; i += 2) {
    std::uint16_t a, b;
    std::memcpy(&a, screen + i, 2);
    std::memcpy(&b, Kit.raster.OffscreenBuffer + i, 2);
    std::memcpy(screen + i, &b, 2);
    std::memcpy(Kit.raster.OffscreenBuffer + i, &a, 2);
  }
}

void InvertScreen() {
  for (int i = 0; i < DisplayedBytes; i += 2) {
    std::uint16_t w;
    std::memcpy(&w, Kit.raster.DrawTarget + i, 2);
    w = static_cast<std::uint16_t>(~w);
    std::memcpy(Kit.raster.DrawTarget + i, &w, 2);
  }
}

void SetInkColor(std::int16_t color) {
  const std::uint8_t low = static_cast<std::uint8_t>(color & 0xFF);
  switch (Kit.raster.DisplayType) {
    // Just the lowest bit counts here, and inverted: colour 15 selects 0 and colour 0 selects 1.
    case DisplayPcJr: platform::VideoColourSelect(1, static_cast<std::uint8_t>(1 - (color & 1))); break;
    case DisplayCga: platform::VideoColourSelect(0, low); break;
    case DisplayEga: platform::VideoSetPaletteRegister(1, low); break;
    default: break;
  }
}

void EnterGraphics() {
  if (!Kit.raster.CellFontLoaded) LoadCellFont();
  // Read before VideoSetMode changes it; EndGraphic goes back to this mode.
  Kit.raster.SavedVideoMode = static_cast<std::uint16_t>(platform::VideoGetMode() & 0xFF);
  Kit.raster.ModeSaved = true;
  platform::VideoSetMode(platform::VideoModeGraphics);
  SetInkColor(Kit.raster.DefaultInkColor);
  // Diverting twice would save GraphicsTextWriter as the output to return to, and RestoreOutput
  // could then no longer reach the original device.
  if (!Kit.raster.GraphicsActive) RedirectOutput();
  Kit.raster.GraphicsActive = true;
}

// InitGraphic has lowered GraphicsActive by now, so EnterGraphics saves the mode and diverts the
// output a second time. Both saved values are therefore carried across the call.
void ReenterGraphics() {
  const std::uint16_t mode = Kit.raster.SavedVideoMode;
  const platform::TextDevice output = Kit.raster.SavedOutput;
  EnterGraphics();
  Kit.raster.SavedVideoMode = mode;
  Kit.raster.SavedOutput = output;
}

void EndGraphic() {
  // Without a mode saved there is nothing to go back to: the console stays.
  if (Kit.raster.ModeSaved) platform::VideoSetMode(Kit.raster.SavedVideoMode & 0xFF);
  RestoreOutput();
  Kit.raster.GraphicsActive = false;
}

// Positions count from 1. One coordinate out of range drops the whole request, so the cursor never
// moves halfway.
void SetTextCursor(std::int16_t column, std::int16_t row) {
  if (column < 1 || column > TextColumns || row < 1 || row > TextRows) return;
  if (Kit.raster.GraphicsActive) {
    Kit.raster.TextColumn = column;
    Kit.raster.TextRow = row;
  } else {
    platform::ConsoleGotoXY(column, row);
  }
}

bool GraphicsTextWriter(platform::TextDevice& device) {
  for (std::size_t i = 0; i < device.count && i < device.buffer.size(); ++i)
    WriteCharacter(static_cast<std::uint8_t>(device.buffer[i]));
  // A count of zero marks the buffer as consumed; otherwise the same characters would be drawn
  // again.
  device.count = 0;
  return true;
}

void DrawTextCell(std::uint8_t g) {
  // The cursor is public state: a cell off the grid is not drawn.
  if (Kit.raster.TextColumn < 1 || Kit.raster.TextColumn > TextColumns || Kit.raster.TextRow < 1 ||
      Kit.raster.TextRow > TextRows)
    return;
  const int top = CellRows * (Kit.raster.TextRow - 1);
  // A cell is exactly one byte wide, so eight plain byte writes replace it, background included,
  // without masks or the ink. RowOffset is needed for each row because odd rows lie in the other
  // bank. Text row 3 starts at pixel row 16.
  std::uint8_t* const column = Kit.raster.DrawTarget + Kit.raster.TextColumn - 1;
  for (int r = 0; r < CellRows; ++r)
    column[RowOffset(static_cast<std::int16_t>(top + r))] = Kit.raster.CellFont[CellRows * g + r];
}

void RedirectOutput() {
  Kit.raster.SavedOutput = platform::DivertOutput(GraphicsTextWriter);
  Kit.raster.OutputSaved = true;
}

void RestoreOutput() {
  // Before any RedirectOutput there is no saved state; standard output stays.
  if (Kit.raster.OutputSaved) platform::SetOutput(Kit.raster.SavedOutput);
}

}  // namespace chartkit
