// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/video/video.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "platform/display/display.h"
#include "platform/runtime/ending.h"
#include "tests/support/seam.h"
#include "tests/support/support.h"

namespace {

using namespace platform;

// Drives the simulated video adapter through its calls and checks video memory, the rendered
// screen and the display state. Mode and memory are shared by the whole process, so tests that
// enter graphics also leave it, by setting text mode or through RunCleanups. The case without a
// display changes the environment, so it runs in a forked child and its changes end there.
TEST(Video, ModeSixClearsMemoryAndShowsIt) {
  // Filled with ones first, so the zeros found later can come only from the mode set.
  std::memset(VideoMemory, 0xFF, VideoMemorySize);
  std::vector<VideoCall> record;
  testsupport::Seam calls(UseVideoCallRecord, &record);
  VideoSetMode(VideoModeGraphics);
  EXPECT_EQ(VideoGetMode(), VideoModeGraphics);
  EXPECT_TRUE(DisplayActive());
  EXPECT_EQ(VideoMemory[0], 0);
  EXPECT_EQ(VideoMemory[VideoMemorySize - 1], 0);
  EXPECT_EQ(VideoForeground(), 15);
  VideoSetMode(VideoModeText);
  EXPECT_EQ(VideoGetMode(), VideoModeText);
  EXPECT_FALSE(DisplayActive());
  ASSERT_EQ(record.size(), 2u);
  EXPECT_EQ(record[0].ax, 0x0006);
  EXPECT_EQ(record[1].ax, 0x0003);
}

TEST(Video, RenderShowsLitBitsInTheInkColour) {
  VideoSetMode(VideoModeGraphics);
  VideoColourSelect(0, 10);
  VideoMemory[0] = 0x80;                 // (0, 0)
  VideoMemory[8192 + 80 * 99 + 79] = 1;  // (639, 199)
  VideoMemory[8192 + 1] = 0x40;          // (9, 1)
  // The 100 even lines fill bytes 0 to 7999, so these eight bits must not add to the count of 3
  // below.
  VideoMemory[8000] = 0xFF;              // never shown
  Screen screen;
  VideoRender(screen);
  EXPECT_EQ(screen.width, 640);
  EXPECT_EQ(screen.height, 200);
  EXPECT_TRUE(screen.two_colour);
  EXPECT_EQ(screen.foreground, 10);
  EXPECT_EQ(screen.aspect_x, 5);  // 640x200 shown at 4:3
  EXPECT_EQ(screen.aspect_y, 12);
  ASSERT_EQ(screen.pixels.View().size(), 640u * 200u);
  int lit = 0;
  for (auto p : screen.pixels.View()) lit += p != 0;
  EXPECT_EQ(lit, 3);
  EXPECT_EQ(screen.pixels.View()[0], 10);
  EXPECT_EQ(screen.pixels.View()[640 * 199 + 639], 10);
  EXPECT_EQ(screen.pixels.View()[640 * 1 + 9], 10);
  // No memory changes here: the new ink must come from the palette at the next render.
  VideoSetPaletteRegister(1, 12);
  VideoRender(screen);
  EXPECT_EQ(screen.pixels.View()[0], 12);
  VideoSetMode(VideoModeText);
}

TEST(Video, AnyEndingLeavesGraphics) {
  VideoSetMode(VideoModeGraphics);
  RunCleanups();
  EXPECT_EQ(VideoGetMode(), VideoModeText);
  EXPECT_FALSE(DisplayActive());
}

TEST(Video, ReportsTheSimulatedAdapter) {
  // With a display to be had the default is a colour graphics adapter.
  UseVideoHardware(nullptr);
  EXPECT_EQ(EquipmentWord() & 0x30, 0x20);
  EXPECT_NE(VideoAdapterInfo().bh, 0);
  EXPECT_NE(MachineModel(), 0xFD);
  struct Case {
    const VideoHardware* hardware;
    std::uint16_t equipment;
    std::uint8_t bh, model;
  };
  for (const Case& c : {Case{&HardwareEga, 0x0000, 0x00, 0xFF}, Case{&HardwarePcJr, 0x0030, 0xFF, 0xFD},
                        Case{&HardwareNone, 0x0030, 0xFF, 0xFF}, Case{&HardwareCga, 0x0020, 0xFF, 0xFF}}) {
    UseVideoHardware(c.hardware);
    EXPECT_EQ(EquipmentWord(), c.equipment);
    EXPECT_EQ(VideoAdapterInfo().bh, c.bh);
    EXPECT_EQ(MachineModel(), c.model);
  }
  const VideoHardware custom{0x0004, 0x01, 0x0A, 0xFE};
  UseVideoHardware(&custom);
  EXPECT_EQ(EquipmentWord(), 0x0004);
  EXPECT_EQ(VideoAdapterInfo().cl, 0x0A);
  UseVideoHardware(nullptr);
}

TEST(Video, NoDisplayMeansNoColourAdapter) {
  auto result = testsupport::RunChild([] {
    setenv("GAINCHART_DISPLAY", "window", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    UseVideoHardware(nullptr);
    const bool none = EquipmentWord() == HardwareNone.equipment && VideoAdapterInfo().bh != 0 && MachineModel() != 0xFD;
    // RunChild gives 99 if the body returns, so 0 can come only from this check.
    _exit(none && !DisplayActive() ? 0 : 2);
  });
  EXPECT_EQ(result.exit_code, 0);
}

}  // namespace
