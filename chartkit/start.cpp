// SPDX-License-Identifier: GPL-2.0-or-later
#include "chartkit/start.h"

#include <cstdlib>
#include <cstring>

#include "chartkit/errors.h"
#include "chartkit/lines.h"
#include "chartkit/raster.h"
#include "chartkit/text.h"
#include "platform/console/console.h"
#include "platform/runtime/dosfile.h"
#include "platform/runtime/ending.h"
#include "platform/runtime/output.h"
#include "platform/runtime/runerror.h"
#include "platform/video/video.h"

namespace chartkit {

namespace {

// Takes the kit from program start to a usable drawing state and holds the option setters used
// afterwards. InitGraphic drives the order: adapter check, error texts, default areas, glyph
// table, off-screen buffer, default modes, and last the switch into graphics mode. The steps share
// no arguments; they pass their results through the Kit record, so the order matters. The
// off-screen buffer is owned here, from AllocateOffscreen until ReleaseOffscreen.
constexpr std::uint16_t KitModule = 0x0002;
constexpr std::int16_t ProcInitGraphic = 0;
constexpr std::int16_t ErrorGlyphFileMissing = 1;
constexpr std::size_t OffscreenAlignment = 16;

// std::aligned_alloc wants a size that is a multiple of the alignment; the 16,384 raster bytes are
// 1024 x 16.
void* HeapBlock(std::size_t alignment, std::size_t size) { return std::aligned_alloc(alignment, size); }

void* (*Allocate)(std::size_t alignment, std::size_t size) = HeapBlock;

void LoadGlyphTable() {
  platform::dos::File file;
  if (platform::dos::Open(file, GlyphFileName) != platform::dos::DosOk)
    return ReportKitError(ProcInitGraphic, ErrorGlyphFileMissing);
  // Read into a local record first, so the glyph table in use is not touched until the length and
  // the result have been checked.
  std::array<std::uint8_t, GlyphTableBytes> record{};
  std::size_t delivered = 0;
  const int result = platform::dos::Read(file, record.data(), record.size(), delivered);
  platform::dos::Close(file);
  // A short file fails as a read error does. The file is closed before this test, so the error
  // path has no open handle left.
  if (result != platform::dos::DosOk || delivered < record.size())
    platform::RunError(platform::RunErrorReadFailed, {KitModule, ReadGlyphTableOperation});
  Kit.text.GlyphTable = record;
}

[[noreturn]] void NoDisplay() {
  platform::ConsoleClearScreen();
  SetTextCursor(1, 2);
  platform::WriteLine(FatalDisplayMessage);
  // A start that failed is not reported as success.
  platform::EndProgram(1);
}

}  // namespace

void KitStartUp() { Kit.raster.GraphicsActive = false; }

bool DetectDisplay() {
  Kit.raster.DisplayType = DisplayNone;
  bool found = false;
  const std::uint16_t equipment = platform::EquipmentWord();
  const platform::AdapterInfo info = platform::VideoAdapterInfo();
  // The two masks differ in bit 2 alone. Equipment 24h fails the EGA test (mode_bits 24h) but
  // passes the CGA one (initial_mode 20h); 20h is EGA when info.bh is 0 and CGA otherwise.
  const int mode_bits = equipment & 0x34;
  const int initial_mode = equipment & 0x30;
  if (platform::MachineModel() == 0xFD) {
    Kit.raster.DisplayType = DisplayPcJr;
    found = true;
  } else if ((mode_bits == 0x00 || mode_bits == 0x10 || mode_bits == 0x20) && info.bh == 0) {
    Kit.raster.DisplayType = DisplayEga;
    found = true;
  }
  if (!found) {
    const bool cga_switches = info.cl == 4 || info.cl == 5 || info.cl == 10 || info.cl == 11;
    if (initial_mode == 0x10 || initial_mode == 0x20 || (mode_bits == 0x04 && cga_switches)) {
      Kit.raster.DisplayType = DisplayCga;
      found = true;
    }
  }
  if (found) Kit.raster.DefaultInkColor = 15;
  return found;
}

void AllocateOffscreen() {
  // The new block is obtained before the old one is given up, so both exist for a moment.
  void* block = Allocate(OffscreenAlignment, RasterBytes);
  if (block == nullptr) platform::RunError(platform::RunErrorHeapExhausted, {KitModule, AllocateOffscreenOperation});
  ReleaseOffscreen();  // a second start replaces the first buffer
  Kit.raster.OffscreenBuffer = static_cast<std::uint8_t*>(block);
}

void ReleaseOffscreen() {
  if (Kit.raster.OffscreenBuffer == nullptr) return;
  // Must come before the free, or drawing would go on into released memory.
  if (Kit.raster.DrawTarget == Kit.raster.OffscreenBuffer) Kit.raster.DrawTarget = VisibleScreen();
  std::free(Kit.raster.OffscreenBuffer);
  Kit.raster.OffscreenBuffer = nullptr;
}

void UseOffscreenAllocator(const OffscreenAllocator* allocator) {
  Allocate = allocator ? allocator->allocate : HeapBlock;
}

void InitGraphic() {
  // Step 1 lowers GraphicsActive even when graphics is on; the mode and
  // output to return to must still be those of before the first start.
  const bool graphics_on = Kit.raster.GraphicsActive;
  Kit.errors.ErrorMessages = true;
  Kit.errors.ErrorHalt = false;
  Kit.raster.GraphicsActive = false;
  SetTextCursor(1, 1);
  if (!DetectDisplay()) NoDisplay();
  LoadErrorTexts();
  DefaultAreas();
  if (!GlyphFileName.empty()) LoadGlyphTable();
  Kit.errors.ErrorHalt = true;
  if (OffscreenEnabled) {
    AllocateOffscreen();
    // The new block holds arbitrary bytes until it is cleared. DefaultModes selects screen 1
    // again, so this choice lasts just for the clear.
    SelectScreen(2);
    ClearScreen();
  }
  DefaultModes();
  if (graphics_on) ReenterGraphics();
  else EnterGraphics();
}

void DefaultAreas() {
  for (std::int16_t n = 1; n <= WorldCount; ++n) SetWorldArea(n, 0, 0, LastColumn, LastRow);
  // Set after the loop, so the count ends at 1 whatever the calls above did to it.
  Kit.windows.HighestWorld = 1;
  for (std::int16_t n = 1; n <= WindowCount; ++n) SetWindowArea(n, 0, 0, LastByteColumn, LastRow);
  Kit.windows.HighestWindow = 1;
}

void DefaultModes() {
  SelectScreen(1);
  // Needs the areas that DefaultAreas sets, so that must have run before.
  UseWorld(1);
  UseWindow(1);
  InkOn();
  ClippingOn();
  SetAspectFactor(0.44);
  Kit.windows.PixelMode = false;
  ErrorMessagesOn();
  CaptionsOff();
  CaptionAtTopOn();
  Kit.errors.LastKitError = -1;
  ChooseLineStyle(0);
  // Graphics mode does not read it: lowered here rather than after it.
  Kit.windows.ViewInPixels = false;
}

void ClippingOn() { Kit.windows.Clipping = true; }
void CaptionAtTopOn() { Kit.windows.CaptionAtTop = true; }
void InkOn() { Kit.raster.Ink = 255; }

void SetAspectFactor(Real a) {
  // The sign is dropped: both 2 and -2 store 0.88.
  if (a != 0) Kit.text.AspectFactor = std::abs(a) * 0.44;
}

}  // namespace chartkit
