#include "chartkit/raster.h"

#include <cstring>

#include "platform/console/console.h"
#include "platform/runtime/dosfile.h"
#include "platform/runtime/runerror.h"
#include "platform/video/video.h"

namespace chartkit {

std::uint8_t DisplayType = DisplayPcJr;
std::uint8_t* DrawTarget = platform::VideoMemory;
std::uint8_t* OffscreenBuffer = nullptr;
std::uint8_t Ink = 0;
bool GraphicsActive = false;
std::uint16_t SavedVideoMode = 0;
std::int16_t DefaultInkColor = 15;
std::array<std::uint8_t, 2048> CellFont{};
bool CellFontLoaded = false;
std::int16_t TextColumn = 1;
std::int16_t TextRow = 1;
platform::TextDevice SavedOutput{};

namespace {

constexpr int DisplayedBytes = 16382;  // the last two bytes are never shown
constexpr std::uint16_t KitModule = 0x0002;
constexpr std::uint16_t ReadCellFontOperation = 0x0001;

bool ModeSaved = false;    // EnterGraphics has saved a mode to go back to
bool OutputSaved = false;  // RedirectOutput has taken SavedOutput

bool Succeed(platform::TextDevice&) { return true; }

void LoadCellFont() {
  CellFont.fill(0);
  platform::dos::File file;
  if (platform::dos::Open(file, "8x8.FON") == platform::dos::DosOk) {
    std::size_t delivered = 0;
    const int result = platform::dos::Read(file, CellFont.data(), CellFont.size(), delivered);
    platform::dos::Close(file);
    if (result != platform::dos::DosOk || delivered < CellFont.size())
      platform::RunError(platform::RunErrorReadFailed, {KitModule, ReadCellFontOperation});
  }
  CellFontLoaded = true;
}

void WriteCharacter(std::uint8_t c) {
  switch (c) {
    case 8:
      if (TextColumn > 1) --TextColumn;
      break;
    case 10:
      if (TextRow < 25) ++TextRow;
      break;
    case 13:
      TextColumn = 1;
      break;
    default:
      DrawTextCell(c);
      if (TextColumn < 80) ++TextColumn;
  }
}

}  // namespace

std::uint8_t* VisibleScreen() { return platform::VideoMemory; }

void DrawSpan(std::int16_t x1, std::int16_t x2, std::int16_t y) {
  std::uint16_t a = static_cast<std::uint16_t>(x1);
  std::uint16_t b = static_cast<std::uint16_t>(x2);
  if (a > 639 || b > 639 || static_cast<std::uint16_t>(y) > 199) return;
  if (a > b) std::swap(a, b);
  if (b - a < 16) {
    for (int x = a; x <= b; ++x) PlotPixel(static_cast<std::int16_t>(x), y);
    return;
  }
  for (int x = a; x <= 8 * (a / 8) + 8; ++x) PlotPixel(static_cast<std::int16_t>(x), y);
  for (int x = 8 * (b / 8); x <= b; ++x) PlotPixel(static_cast<std::int16_t>(x), y);
  const int middle = b / 8 - a / 8 - 1;
  std::memset(DrawTarget + RowOffset(y) + a / 8 + 1, Ink == 255 ? 0xFF : 0x00, static_cast<std::size_t>(middle));
}

void SelectScreen(std::int16_t n) {
  if (OffscreenEnabled && n == 2 && OffscreenBuffer)
    DrawTarget = OffscreenBuffer;
  else
    DrawTarget = VisibleScreen();
}

void ClearScreen() { std::memset(DrawTarget, 0, DisplayedBytes); }

void SwapScreens() {
  if (!OffscreenEnabled || !OffscreenBuffer) return;
  std::uint8_t* screen = VisibleScreen();
  for (int i = 0; i < DisplayedBytes; i += 2) {
    std::uint16_t a, b;
    std::memcpy(&a, screen + i, 2);
    std::memcpy(&b, OffscreenBuffer + i, 2);
    std::memcpy(screen + i, &b, 2);
    std::memcpy(OffscreenBuffer + i, &a, 2);
  }
}

void InvertScreen() {
  for (int i = 0; i < DisplayedBytes; i += 2) {
    std::uint16_t w;
    std::memcpy(&w, DrawTarget + i, 2);
    w = static_cast<std::uint16_t>(~w);
    std::memcpy(DrawTarget + i, &w, 2);
  }
}

void SetInkColor(std::int16_t color) {
  const std::uint8_t low = static_cast<std::uint8_t>(color & 0xFF);
  switch (DisplayType) {
    case DisplayPcJr:
      platform::VideoColourSelect(1, static_cast<std::uint8_t>(1 - (color & 1)));
      break;
    case DisplayCga:
      platform::VideoColourSelect(0, low);
      break;
    case DisplayEga:
      platform::VideoSetPaletteRegister(1, low);
      break;
    default:
      break;
  }
}

void EnterGraphics() {
  if (!CellFontLoaded) LoadCellFont();
  SavedVideoMode = static_cast<std::uint16_t>(platform::VideoGetMode() & 0xFF);
  ModeSaved = true;
  platform::VideoSetMode(platform::VideoModeGraphics);
  SetInkColor(DefaultInkColor);
  if (!GraphicsActive) RedirectOutput();
  GraphicsActive = true;
}

void EndGraphic() {
  // Without a mode saved there is nothing to go back to: the console stays.
  if (ModeSaved) platform::VideoSetMode(SavedVideoMode & 0xFF);
  RestoreOutput();
  GraphicsActive = false;
}

void SetTextCursor(std::int16_t column, std::int16_t row) {
  if (column < 1 || column > 80 || row < 1 || row > 25) return;
  if (GraphicsActive) {
    TextColumn = column;
    TextRow = row;
  } else {
    platform::ConsoleGotoXY(column, row);
  }
}

bool GraphicsTextWriter(platform::TextDevice& device) {
  for (std::size_t i = 0; i < device.count && i < device.buffer.size(); ++i)
    WriteCharacter(static_cast<std::uint8_t>(device.buffer[i]));
  device.count = 0;
  return true;
}

void DrawTextCell(std::uint8_t g) {
  // The cursor is public state: a cell off the grid is not drawn.
  if (TextColumn < 1 || TextColumn > 80 || TextRow < 1 || TextRow > 25) return;
  const int top = 8 * (TextRow - 1);
  for (int r = 0; r < 8; ++r)
    DrawTarget[RowOffset(static_cast<std::int16_t>(top + r)) + TextColumn - 1] = CellFont[8 * g + r];
}

void RedirectOutput() {
  SavedOutput = platform::Output;
  OutputSaved = true;
  platform::Output.open = Succeed;
  platform::Output.close = Succeed;
  platform::Output.write = GraphicsTextWriter;
  platform::Output.flush = GraphicsTextWriter;
  platform::Output.name.clear();
}

void RestoreOutput() {
  // Before any RedirectOutput there is no saved state; standard output stays.
  if (OutputSaved) platform::Output = SavedOutput;
}

}  // namespace chartkit
