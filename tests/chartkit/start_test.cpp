// SPDX-License-Identifier: GPL-2.0-or-later
// The start of the kit: the display check, the defaults, the data files,
// the off-screen buffer and the endings of a start that cannot go on.
#include "chartkit/start.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "chartkit/errors.h"
#include "chartkit/lines.h"
#include "chartkit/raster.h"
#include "chartkit/text.h"
#include "chartkit/windows.h"
#include "platform/runtime/ending.h"
#include "platform/runtime/runerror.h"
#include "platform/video/video.h"
#include "tests/chartkit/kit_support.h"

namespace {

using namespace chartkit;
using namespace kittest;
using testing::HasSubstr;

// Checks how the kit starts: which adapter it recognises, what state and buffer a start leaves,
// and how a start without a display, a file or memory ends. A Machine is one row of the detection
// table, the adapter's answers beside the expected result. StartTest begins from a finished start
// with errors silenced and leaves it through Reset, so its tests can inspect that start or repeat
// it. Starts that may print, wait for a key or exit go through StartIn in a child process, where
// exit code and output tell what happened.
struct Machine {
  const char* name;
  platform::VideoHardware hardware;
  bool found;
  std::uint8_t type;
};

TEST(DetectDisplay, ReadsTheEquipmentWordAdapterInformationAndModel) {
  // The four values are the equipment word, the EGA answer, the switches and the model byte. Bits
  // 4 and 5 of the word give the initial mode. In 0x0024 they say 80 column colour, but bit 2 is
  // set too, so an EGA answer of 0x00 is passed over and the result is a colour adapter. With bit
  // 2 alone the switches decide: 4, 5, 10 and 11 are accepted, 9 is not.
  const Machine cases[] = {
      {"the stand-in's colour adapter", platform::HardwareCga, true, DisplayCga},
      {"the stand-in's EGA", platform::HardwareEga, true, DisplayEga},
      {"the stand-in's PCjr", platform::HardwarePcJr, true, DisplayPcJr},
      {"the stand-in's monochrome adapter", platform::HardwareNone, false, DisplayNone},
      {"PCjr model byte wins over everything", {0x0010, 0x00, 0x04, 0xFD}, true, DisplayPcJr},
      {"EGA with no initial mode", {0x0000, 0x00, 0xFF, 0xFF}, true, DisplayEga},
      {"EGA with 40 column colour", {0x0010, 0x00, 0xFF, 0xFF}, true, DisplayEga},
      {"EGA with 80 column colour", {0x0020, 0x00, 0xFF, 0xFF}, true, DisplayEga},
      {"EGA answer on a monochrome mode", {0x0030, 0x00, 0xFF, 0xFF}, false, DisplayNone},
      {"bit 2 keeps it from being an EGA", {0x0024, 0x00, 0xFF, 0xFF}, true, DisplayCga},
      {"40 column colour without EGA", {0x0010, 0xFF, 0xFF, 0xFF}, true, DisplayCga},
      {"80 column colour without EGA", {0x0020, 0x01, 0xFF, 0xFF}, true, DisplayCga},
      {"no initial mode, no EGA", {0x0000, 0xFF, 0xFF, 0xFF}, false, DisplayNone},
      {"bit 2 with switches 4", {0x0004, 0xFF, 0x04, 0xFF}, true, DisplayCga},
      {"bit 2 with switches 5", {0x0004, 0xFF, 0x05, 0xFF}, true, DisplayCga},
      {"bit 2 with switches 10", {0x0004, 0xFF, 0x0A, 0xFF}, true, DisplayCga},
      {"bit 2 with switches 11", {0x0004, 0xFF, 0x0B, 0xFF}, true, DisplayCga},
      {"bit 2 with switches 9", {0x0004, 0xFF, 0x09, 0xFF}, false, DisplayNone},
      {"bit 2 with EGA answer", {0x0004, 0x00, 0x09, 0xFF}, false, DisplayNone},
      {"monochrome with switches 4", {0x0034, 0xFF, 0x04, 0xFF}, false, DisplayNone},
  };
  for (const Machine& m : cases) {
    SCOPED_TRACE(m.name);
    Install({{}, &m.hardware});
    // 3 is a marker: detection stores 15 when it finds a display and must leave the colour alone
    // when it does not.
    Kit.raster.DefaultInkColor = 3;
    EXPECT_EQ(DetectDisplay(), m.found);
    EXPECT_EQ(Kit.raster.DisplayType, m.type);
    EXPECT_EQ(Kit.raster.DefaultInkColor, m.found ? 15 : 3);
  }
  // The installed adapter is a pointer into the local table, so it has to be dropped before the
  // table goes out of scope.
  Reset();
}

class StartTest : public testing::Test {
 protected:
  // Uses the font as built, because the defaults test looks for a real glyph in the table.
  void SetUp() override { StartKit(KitFiles(BuiltFile("4x6.fon"))); }
  void TearDown() override { Reset(); }
};

TEST_F(StartTest, InitGraphicGivesEveryDefault) {
  // StartKit silenced the errors after the start; look at the rest.
  for (const WorldRecord& w : Kit.windows.WorldTable) {
    EXPECT_EQ(w.X1, 0);
    EXPECT_EQ(w.Y1, 0);
    EXPECT_EQ(w.X2, 639);
    EXPECT_EQ(w.Y2, 199);
  }
  for (const WindowRecord& w : Kit.windows.WindowTable) {
    // Window columns count bytes of eight pixels, so 0 to 79 spans all 640 columns, while rows
    // count single pixels.
    EXPECT_EQ(w.first_column, 0);
    EXPECT_EQ(w.first_row, 0);
    EXPECT_EQ(w.last_column, 79);
    EXPECT_EQ(w.last_row, 199);
  }
  EXPECT_EQ(Kit.windows.HighestWorld, 1);
  EXPECT_EQ(Kit.windows.HighestWindow, 1);
  EXPECT_EQ(Kit.windows.ActiveWindow, 1);
  EXPECT_EQ(Kit.raster.Ink, 255);
  EXPECT_TRUE(Kit.windows.Clipping);
  EXPECT_FALSE(Kit.windows.PixelMode);
  EXPECT_FALSE(Kit.windows.ViewInPixels);
  EXPECT_FALSE(Kit.windows.Captions);
  EXPECT_TRUE(Kit.windows.CaptionAtTop);
  EXPECT_EQ(Kit.lines.LineStyle, 0);
  // SetAspectFactor multiplies its argument by 0.44, so this is the result of setting 0.44:
  // 0.1936.
  EXPECT_DOUBLE_EQ(Kit.text.AspectFactor, 0.44 * 0.44);
  EXPECT_EQ(Kit.errors.LastKitError, -1);
  EXPECT_EQ(Kit.raster.DrawTarget, VisibleScreen());
  EXPECT_TRUE(Kit.raster.GraphicsActive);
  EXPECT_EQ(platform::VideoGetMode(), platform::VideoModeGraphics);
  EXPECT_EQ(platform::VideoForeground(), 15);
  EXPECT_EQ(Kit.raster.DisplayType, DisplayCga);
  // Glyphs take three bytes each from code 32 on, so this is byte 3 * 33 + 2 = 101, the last of
  // 'A'.
  EXPECT_EQ(Kit.text.GlyphTable[3 * ('A' - 32) + 2] != 0, true) << "the font was loaded";
  // The identity transform.
  EXPECT_EQ(WorldToPixelX(639), 639);
  EXPECT_EQ(WorldToPixelY(199), 199);
  EXPECT_EQ(WorldToPixelX(0), 0);
  // The buffer: 16,384 bytes on a 16-byte boundary, cleared.
  ASSERT_NE(Kit.raster.OffscreenBuffer, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(Kit.raster.OffscreenBuffer) % 16, 0u);
  // Stops at 16382 because the kit's clearing leaves the last two bytes of a raster as they were.
  for (int i = 0; i < 16382; ++i) ASSERT_EQ(Kit.raster.OffscreenBuffer[i], 0) << i;
}

TEST_F(StartTest, TheFlagsOfErrorsAfterTheStart) {
  // The fixture has already silenced the errors, so only a fresh start can show the flags as
  // InitGraphic leaves them.
  InitGraphic();
  EXPECT_TRUE(Kit.errors.ErrorMessages);
  EXPECT_TRUE(Kit.errors.ErrorHalt);
  EXPECT_EQ(Kit.errors.LastKitError, -1);
  // Has to come before the errors provoked below: with halting on, the first of them would end the
  // whole test program.
  ErrorHaltOff();
  ErrorMessagesOff();
  // World 2 and window 2 hold defaults but are not yet defined.
  UseWorld(2);
  EXPECT_EQ(Kit.errors.LastKitError, 2);
  // Only the latest error is kept, so without this the next check could pass on the number
  // UseWorld left behind.
  Kit.errors.LastKitError = -1;
  UseWindow(2);
  EXPECT_EQ(Kit.errors.LastKitError, 2);
  Kit.errors.LastKitError = -1;
  // A caption may be given to a window that is not yet defined; no error is recorded.
  SetWindowCaption(2, "Caption");
  EXPECT_EQ(Kit.errors.LastKitError, -1);
}

TEST_F(StartTest, TheBufferIsReleasedOnceAndDrawingGoesBackToTheScreen) {
  // Drawing is on the buffer when it is released, so the release has to move the target, which
  // would otherwise point into memory already given back.
  SelectScreen(2);
  EXPECT_EQ(Kit.raster.DrawTarget, Kit.raster.OffscreenBuffer);
  ReleaseOffscreen();
  EXPECT_EQ(Kit.raster.OffscreenBuffer, nullptr);
  EXPECT_EQ(Kit.raster.DrawTarget, VisibleScreen());
  // A second release finds a null pointer and must do nothing.
  ReleaseOffscreen();
  SelectScreen(2);
  EXPECT_EQ(Kit.raster.DrawTarget, VisibleScreen());
}

TEST_F(StartTest, ASecondStartReplacesTheBuffer) {
  SelectScreen(2);
  // The mark tells a cleared buffer from a reused one, even if the allocator hands out the same
  // address again.
  Kit.raster.OffscreenBuffer[100] = 0xAA;
  InitGraphic();
  ErrorHaltOff();
  ErrorMessagesOff();
  ASSERT_NE(Kit.raster.OffscreenBuffer, nullptr);
  EXPECT_EQ(Kit.raster.OffscreenBuffer[100], 0);
  EXPECT_EQ(Kit.raster.DrawTarget, VisibleScreen());
}

// InitGraphic lowers GraphicsActive as it begins; a start while graphics is
// on must not take graphics mode and the redirected output for the text
// mode and output that EndGraphic goes back to.
TEST_F(StartTest, EndGraphicAfterMoreStartsReturnsToTheTextModeAndOutputOfBeforeTheFirst) {
  // With the fixture's own start this makes three in a row with no EndGraphic between them. The
  // second pass repeats the check on a state that a restart has already saved.
  for (int starts = 1; starts <= 2; ++starts) {
    InitGraphic();
    ErrorHaltOff();
    ErrorMessagesOff();
  }
  EXPECT_TRUE(Kit.raster.GraphicsActive);
  EXPECT_EQ(platform::VideoGetMode(), platform::VideoModeGraphics);
  EXPECT_EQ(platform::Output.write, &GraphicsTextWriter);
  EndGraphic();
  EXPECT_EQ(platform::VideoGetMode(), platform::VideoModeText);
  // The fixture had redirected the output before the test body ran, so there is no original writer
  // here to compare with.
  EXPECT_NE(platform::Output.write, &GraphicsTextWriter);
  EXPECT_EQ(platform::Output.name, "stdout");
}

TEST(SetAspectFactor, TakesTheMagnitudeAndIgnoresZero) {
  // The order matters: the last row passes 0 and expects the 0.88 that -2 left behind.
  const double cases[][2] = {{0.44, 0.1936}, {-0.44, 0.1936}, {1, 0.44}, {-2, 0.88}, {0, 0.88}};
  // Starts from a value no row expects, so the first result must come from the call.
  Kit.text.AspectFactor = 0;
  for (const auto& c : cases) {
    SetAspectFactor(c[0]);
    EXPECT_DOUBLE_EQ(Kit.text.AspectFactor, c[1]) << c[0];
  }
}

TEST(OptionOperations, EachSetsItsFlag) {
  // Each flag is first put to its opposite, so that no check can pass on a value left by an
  // earlier test.
  Kit.windows.Clipping = false;
  ClippingOn();
  EXPECT_TRUE(Kit.windows.Clipping);
  Kit.windows.CaptionAtTop = false;
  CaptionAtTopOn();
  EXPECT_TRUE(Kit.windows.CaptionAtTop);
  Kit.raster.Ink = 0;
  InkOn();
  EXPECT_EQ(Kit.raster.Ink, 255);
}

TEST(KitStartUp, GraphicsIsNotActive) {
  // Raised first, so that the lowering is seen to be done by KitStartUp.
  Kit.raster.GraphicsActive = true;
  KitStartUp();
  EXPECT_FALSE(Kit.raster.GraphicsActive);
}

// Starts that end the program or wait, in a child process.

void StartIn(const platform::dos::MemoryFiles& files, const platform::VideoHardware& hardware,
             const OffscreenAllocator* allocator = nullptr) {
  // Unlike StartKit, errors stay as InitGraphic sets them: a missing file prompts, and a kit error
  // ends the program.
  Install({files, &hardware, allocator});
  InitGraphic();
}

TEST(StartEndings, WithoutADisplayOnlyTheFatalMessageAndExitCodeOne) {
  const ChildResult r = RunChild(
      [] {
        static std::vector<platform::VideoCall> record;
        platform::UseVideoCallRecord(&record);
        StartIn({}, platform::HardwareNone);  // no files either: none is asked for
        // Reached only if the start returns, which the expected exit code 1 rules out.
        _exit(42);
      },
      "\r\r");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "Fatal Error: graphics hardware not found or not properly activated\r\n");
}

TEST(StartEndings, TheVideoModeStaysWithoutADisplay) {
  ASSERT_EQ(platform::VideoGetMode(), platform::VideoModeText);
  const ChildResult r = RunChild([] {
    // Static, because the cleanup reads it while the program is ending, and a lambda without
    // captures can still name it.
    static std::vector<platform::VideoCall> record;
    platform::UseVideoCallRecord(&record);
    // The cleanup runs during the ending and replaces its exit code: 50 when no video call was
    // recorded, 51 when there was one.
    platform::AddCleanup([] { _exit(record.empty() ? 50 : 51); });
    StartIn({}, platform::HardwareNone);
  });
  EXPECT_EQ(r.exit_code, 50);
}

TEST(StartEndings, MissingFilesAreShownAndEnterGoesOn) {
  const ChildResult r = RunChild(
      [] {
        // The pattern shows that a missing font leaves the glyph table as it was, from byte 0 to
        // the last, 284.
        Kit.text.GlyphTable.fill(0x5A);
        StartIn({{"8x8.FON", BuiltFile("8x8.FON")}}, platform::HardwareCga);
        const bool kept = Kit.text.GlyphTable[0] == 0x5A && Kit.text.GlyphTable[284] == 0x5A;
        EndGraphic();
        // The exit code names what failed: 44 for graphics still active, 43 for a changed glyph
        // table, 42 for neither.
        _exit(Kit.raster.GraphicsActive ? 44 : kept ? 42 : 43);
      },
      "x\r\x1b\r");
  EXPECT_EQ(r.exit_code, 42) << r.out;
  EXPECT_THAT(r.out, HasSubstr("Kestrel Error #0 in procedure #0\r\n(Error.MSG missing in InitGraphic).  Hit enter: "));
  // Error.msg is the file reported missing just before, so error 1 has no text to show and gets
  // the placeholder.
  EXPECT_THAT(r.out, HasSubstr("Kestrel Error #1 in procedure #0\r\n(** UNKNOWN ** in InitGraphic).  Hit enter: "));
  EXPECT_LT(r.out.find("Error #0"), r.out.find("Error #1"));
}

TEST(StartEndings, AMissingFontWithTheErrorTextsShowsTheirText) {
  const ChildResult r = RunChild(
      [] {
        // Now only the 4x6 font is missing, so a single Enter is enough and the exact output shows
        // that error 0 was not raised.
        StartIn({{"Error.msg", BuiltFile("Error.msg")}, {"8x8.FON", BuiltFile("8x8.FON")}}, platform::HardwareCga);
        EndGraphic();
        _exit(42);
      },
      "\r");
  EXPECT_EQ(r.exit_code, 42) << r.out;
  EXPECT_EQ(r.out, "Kestrel Error #1 in procedure #0\r\n(Font file 4x6.fon missing in InitGraphic).  Hit enter: ");
}

TEST(StartEndings, CtrlCAtTheFirstPromptEndsWithExitCodeOne) {
  // Both files are missing, so a second prompt would follow if the first one did not end the
  // program.
  const ChildResult r = RunChild([] { StartIn({}, platform::HardwareCga); }, "\x03");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.out, HasSubstr("(Error.MSG missing in InitGraphic).  Hit enter: "));
  EXPECT_EQ(r.out.find("Error #1"), std::string::npos);
}

TEST(StartEndings, AShortFontFileIsTheReadError) {
  const ChildResult r = RunChild([] {
    // One byte short of the 285 in the glyph table. A missing font prompts and goes on, but a
    // short one is a run-time error that ends the program at once.
    StartIn({{"Error.msg", BuiltFile("Error.msg")}, {"4x6.fon", std::vector<std::uint8_t>(284, 0xFF)}},
            platform::HardwareCga);
  });
  EXPECT_EQ(r.exit_code, 100);
  EXPECT_EQ(r.out, "Runtime error 100 at 0002:0010.\r\n");
}

TEST(StartEndings, ALongerFontFileGivesItsFirstRecord) {
  const ChildResult r = RunChild([] {
    std::vector<std::uint8_t> font(300, 0x11);
    // Byte 284 is the last of the 285 that are read; its own value shows that the record is taken
    // to its end, and the 15 bytes after it are ignored.
    font[284] = 0x22;
    // The font's name is in capitals here and is still found. The absent 8x8.FON raises no prompt,
    // since its cells just stay blank.
    StartIn({{"Error.msg", BuiltFile("Error.msg")}, {"4X6.FON", font}}, platform::HardwareCga);
    const bool ok = Kit.text.GlyphTable[0] == 0x11 && Kit.text.GlyphTable[284] == 0x22;
    EndGraphic();
    _exit(ok ? 42 : 43);
  });
  EXPECT_EQ(r.exit_code, 42) << r.out;
}

TEST(StartEndings, AnExhaustedHeapIsRunTimeError203) {
  const ChildResult r = RunChild([] {
    const OffscreenAllocator none{[](std::size_t, std::size_t) -> void* { return nullptr; }};
    // The folder is complete, so the refused buffer is the one thing that can stop this start.
    StartIn(KitFiles(SolidFont()), platform::HardwareCga, &none);
  });
  EXPECT_EQ(r.exit_code, 203);
  EXPECT_EQ(r.out, "Runtime error 203 at 0002:0011.\r\n");
}

TEST(StartEndings, AKitErrorAfterTheStartEndsTheProgram) {
  const ChildResult r = RunChild([] {
    StartIn(KitFiles(SolidFont()), platform::HardwareCga);
    // Only window 1 is defined after a start. The StartTest cases see this error as a number in
    // LastKitError; here halting is on, and it prints and exits with 1.
    UseWindow(5);
  });
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.out,
              HasSubstr("Kestrel Error #2 in procedure #4\r\n(Window or world number out of range in UseWindow)"));
}

TEST(StartEndings, TextAfterEndGraphicOfASecondStartReachesStandardOutput) {
  const ChildResult r = RunChild([] {
    StartIn(KitFiles(SolidFont()), platform::HardwareCga);
    InitGraphic();
    EndGraphic();
    // Had the second start saved the redirected writer as the one to go back to, this text would
    // be drawn on the raster and the captured output would be empty.
    platform::Write("back in text mode");
    _exit(platform::VideoGetMode() == platform::VideoModeText ? 42 : 43);
  });
  EXPECT_EQ(r.exit_code, 42);
  EXPECT_EQ(r.out, "back in text mode");
}

}  // namespace
