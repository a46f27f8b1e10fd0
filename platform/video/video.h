// SPDX-License-Identifier: GPL-2.0-or-later
// The PC's video BIOS and colour graphics adapter, as the chart kit uses
// them: the video mode, the colour-select and palette registers, the
// equipment word, the adapter information call, the machine model byte and
// the 16,384 bytes of video memory at B800h. Mode 6 shows the memory through
// platform/display; this module emulates the adapter and knows nothing of
// how the picture reaches the user.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/display/display.h"
#include "platform/video/layout.h"

namespace platform {

constexpr int VideoModeText = 3;      // 80 by 25 text
constexpr int VideoModeGraphics = 6;  // 640 by 200, two colours

// Video memory at B800h:0000h, in the layout of platform/video/layout.h.
extern std::uint8_t VideoMemory[VideoMemorySize];

// Interrupt 10h, AH = 0Fh: the current mode (AL).
int VideoGetMode();
// Interrupt 10h, AH = 00h, AL = mode. Mode 6 clears video memory, sets the
// foreground to colour 15 and starts the display; any other mode stops it.
void VideoSetMode(int mode);
// Interrupt 10h, AH = 0Bh: BH = 0 sets the colour-select register (the
// colour of lit pixels in mode 6) to BL; BH = 1 chooses palette BL.
void VideoColourSelect(std::uint8_t bh, std::uint8_t bl);
// Interrupt 10h, AX = 1000h: palette register BL := BH.
void VideoSetPaletteRegister(std::uint8_t bl, std::uint8_t bh);

// Interrupt 10h, AH = 12h, BL = 10h. An adapter that does not answer
// leaves the registers as they were; the stand-in gives FFh then.
struct AdapterInfo {
  std::uint8_t bh;  // 0: an EGA working in colour
  std::uint8_t cl;  // switch settings
};
AdapterInfo VideoAdapterInfo();
// Interrupt 11h: the BIOS equipment word (bits 5 and 4: initial video mode).
std::uint16_t EquipmentWord();
// The machine model byte at F000h:FFFEh (FDh: PCjr, FFh: PC).
std::uint8_t MachineModel();

// The colour number lit pixels show in now.
int VideoForeground();
// The picture of video memory in mode 6: lit pixels in the foreground
// colour, 640 by 200 at the aspect of a 4:3 screen.
void VideoRender(Screen& screen);

// What the machine reports. By default the stand-in reports a colour
// graphics adapter when a display can be had, and no colour adapter when not.
struct VideoHardware {
  std::uint16_t equipment;
  std::uint8_t info_bh;
  std::uint8_t info_cl;
  std::uint8_t model;
};
constexpr VideoHardware HardwareCga{0x0020, 0xFF, 0xFF, 0xFF};
constexpr VideoHardware HardwareEga{0x0000, 0x00, 0x09, 0xFF};
constexpr VideoHardware HardwarePcJr{0x0030, 0xFF, 0xFF, 0xFD};
constexpr VideoHardware HardwareNone{0x0030, 0xFF, 0xFF, 0xFF};  // monochrome only
// Tests: makes the stand-in report `hardware`; nullptr goes back to the
// default, which asks the display anew.
void UseVideoHardware(const VideoHardware* hardware);

// A register call as the caller set the registers: set mode, colour
// select, palette register.
struct VideoCall {
  std::uint16_t ax;
  std::uint16_t bx;
};
// Tests: every register call from now on is added to `record`; nullptr:
// none is recorded (as in a run).
void UseVideoCallRecord(std::vector<VideoCall>* record);

}  // namespace platform
