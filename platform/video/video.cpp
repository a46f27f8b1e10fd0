// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/video/video.h"

#include <cstring>

#include "platform/display/display.h"
#include "platform/runtime/ending.h"

namespace platform {

std::uint8_t VideoMemory[VideoMemorySize];

namespace {

int Mode = VideoModeText;
int Foreground = 15;
const VideoHardware* Simulated = nullptr;
std::vector<VideoCall>* CallRecord = nullptr;

void Record(std::uint16_t ax, std::uint16_t bx) {
  if (CallRecord) CallRecord->push_back({ax, bx});
}

}  // namespace

// The interleaved raster as one colour number a pixel.
void VideoRender(Screen& screen) {
  screen.width = VideoWidth;
  screen.height = VideoHeight;
  screen.two_colour = true;
  screen.foreground = static_cast<std::uint8_t>(Foreground);
  screen.aspect_x = 5;
  screen.aspect_y = 12;
  screen.colours = 16;
  std::vector<std::uint8_t>& pixels = screen.pixels.Own();
  pixels.assign(VideoWidth * VideoHeight, 0);
  for (int y = 0; y < VideoHeight; ++y) {
    const std::uint8_t* row = VideoMemory + VideoBankOffset * (y & 1) + VideoRowBytes * (y >> 1);
    std::uint8_t* out = pixels.data() + VideoWidth * y;
    for (int x = 0; x < VideoWidth; ++x)
      if (row[x >> 3] & (0x80 >> (x & 7))) out[x] = screen.foreground;
  }
}

namespace {

// Whether a display can be had, asked once (again after UseVideoHardware).
int available = -1;  // not asked yet

bool DisplayAvailable() {
  if (available < 0) available = DisplayCanBeHad(VideoWidth, VideoHeight, VideoRender) ? 1 : 0;
  return available == 1;
}

const VideoHardware& Hardware() {
  if (Simulated) return *Simulated;
  return DisplayAvailable() ? HardwareCga : HardwareNone;
}

// Runs on every ending, signals included: nothing is allocated here. A
// signal ending leaves the window to the display server (it may have
// interrupted the window's own calls).
void LeaveGraphics() {
  if (Mode != VideoModeGraphics) return;
  Mode = VideoModeText;
  if (!EndingBySignal()) DisplayStop();
}

}  // namespace

int VideoGetMode() { return Mode; }

void VideoSetMode(int mode) {
  mode &= 0xFF;
  Record(static_cast<std::uint16_t>(mode), 0);
  const bool was_graphics = Mode == VideoModeGraphics;
  Mode = mode;
  if (mode == VideoModeGraphics) {
    std::memset(VideoMemory, 0, sizeof VideoMemory);
    Foreground = 15;
    AddCleanup(LeaveGraphics);
    if (!DisplayActive()) DisplayStart(VideoWidth, VideoHeight, VideoRender);
  } else if (was_graphics) {
    RemoveCleanup(LeaveGraphics);
    DisplayStop();
  }
}

void VideoColourSelect(std::uint8_t bh, std::uint8_t bl) {
  Record(0x0B00, static_cast<std::uint16_t>(bh << 8 | bl));
  // In mode 6 the colour-select register gives the colour of lit pixels; a
  // palette choice (BH = 1) has no visible effect here.
  if (bh == 0) Foreground = bl & 15;
}

void VideoSetPaletteRegister(std::uint8_t bl, std::uint8_t bh) {
  Record(0x1000, static_cast<std::uint16_t>(bh << 8 | bl));
  if (bl == 1) Foreground = bh & 15;
}

AdapterInfo VideoAdapterInfo() { return {Hardware().info_bh, Hardware().info_cl}; }
std::uint16_t EquipmentWord() { return Hardware().equipment; }
std::uint8_t MachineModel() { return Hardware().model; }
int VideoForeground() { return Foreground; }

void UseVideoHardware(const VideoHardware* hardware) {
  Simulated = hardware;
  available = -1;
}

void UseVideoCallRecord(std::vector<VideoCall>* record) { CallRecord = record; }

}  // namespace platform
