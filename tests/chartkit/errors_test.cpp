// SPDX-License-Identifier: GPL-2.0-or-later
#include "chartkit/errors.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "chartkit/raster.h"
#include "chartkit/windows.h"
#include "platform/runtime/dosfile.h"
#include "platform/runtime/output.h"
#include "platform/video/video.h"
#include "tests/chartkit/kit_support.h"

namespace {

using namespace chartkit;
using kittest::RunChild;

// Differs from the 1 of a report that ends the program and from the small codes the children below
// pass to _exit, so one exit status tells these outcomes apart.
constexpr int Returned = 99;  // the report returned to its caller

// Puts its own index into every name and text, so the output shows which entry was looked up:
// procedure 4 with code 2 must give "text2 in proc4".
void Texts() {
  for (int i = 0; i < ProcedureCount; ++i) Kit.errors.ProcedureNames[i] = "proc" + std::to_string(i);
  for (int i = 0; i < ErrorCodeCount; ++i) Kit.errors.ErrorTexts[i] = "text" + std::to_string(i);
}

TEST(ReportKitError, OutcomeByFlags) {
  struct Case {
    bool messages, halt;
    const char* input;
    int exit_code;
    std::string out;
  };
  // With both flags off nothing is printed. Messages alone add the text and a prompt, which takes
  // the "\r" as Enter. Halt alone gives the bare first line, and both together drop the prompt
  // because the program ends there anyway.
  const Case cases[] = {
      {false, false, "", Returned, ""},
      {true, false, "\r", Returned, "Kestrel Error #2 in procedure #4\r\n(text2 in proc4).  Hit enter: "},
      {false, true, "", 1, "Kestrel Error #2 in procedure #4\r\n"},
      {true, true, "", 1, "Kestrel Error #2 in procedure #4\r\n(text2 in proc4)"},
  };
  for (const Case& c : cases) {
    auto result = RunChild(
        [&] {
          Texts();
          Kit.errors.ErrorMessages = c.messages;
          Kit.errors.ErrorHalt = c.halt;
          // No legal code is -1, so finding 2 afterwards proves that this report stored it.
          Kit.errors.LastKitError = -1;
          ReportKitError(4, 2);
          // Reached just in the cases that return. A wrong code leaves with 3, which the parent
          // sees as a mismatch with Returned.
          if (Kit.errors.LastKitError != 2) _exit(3);
        },
        c.input);
    EXPECT_EQ(result.exit_code, c.exit_code) << c.messages << c.halt;
    EXPECT_EQ(result.out, c.out) << c.messages << c.halt;
  }
}

// With both flags off the report returns and prints nothing, so no child process is needed. 27 is
// the highest legal procedure number and 7 the highest legal code.
TEST(ReportKitError, SilentReportOnlyRecordsTheCode) {
  Texts();
  Kit.errors.ErrorMessages = false;
  Kit.errors.ErrorHalt = false;
  for (std::int16_t code : {0, 7, 3}) {
    ReportKitError(27, code);
    EXPECT_EQ(Kit.errors.LastKitError, code);
  }
}

TEST(ReportKitError, PromptWaitsForEnterOrCtrlC) {
  struct Case {
    const char* input;
    int exit_code;
  };
  // Other keys are passed over until Enter or Ctrl-C arrives, and the first of those two decides:
  // "xy\x03\r" ends the program although Enter follows.
  for (const Case& c : {Case{"\r", Returned}, Case{"ab 9q\r", Returned}, Case{"xy\x03\r", 1}, Case{"\x03", 1},
                        Case{"", Returned}}) {  // no input can come: Enter
    auto result = RunChild(
        [] {
          Texts();
          Kit.errors.ErrorMessages = true;
          Kit.errors.ErrorHalt = false;
          ReportKitError(0, 0);
        },
        c.input);
    EXPECT_EQ(result.exit_code, c.exit_code) << c.input;
    // The same output is expected for every input, so typed keys are not echoed and Ctrl-C adds no
    // line.
    EXPECT_EQ(result.out, "Kestrel Error #0 in procedure #0\r\n(text0 in proc0).  Hit enter: ") << c.input;
  }
}

TEST(ReportKitError, IllegalNumbersAreFatal) {
  struct Case {
    std::int16_t procedure, code;
    const char* line;
  };
  // Legal procedures run from 0 to 27 and legal codes from 0 to 7. 256 would pass as 0 if the
  // number were cut to a byte. With 28 and 9 both numbers are illegal, and the procedure is the
  // one reported.
  const Case cases[] = {
      {28, 0, "FATAL Error 1: illegal procedure number 28\r\n"},
      {-1, 0, "FATAL Error 1: illegal procedure number -1\r\n"},
      {256, 0, "FATAL Error 1: illegal procedure number 256\r\n"},
      {-32768, 0, "FATAL Error 1: illegal procedure number -32768\r\n"},
      {3, 8, "FATAL Error 2: illegal Error code 8\r\n"},
      {0, -1, "FATAL Error 2: illegal Error code -1\r\n"},
      {28, 9, "FATAL Error 1: illegal procedure number 28\r\n"},
  };
  for (const Case& c : cases)
    for (bool flags : {false, true}) {
      auto result = RunChild([&] {
        // Illegal numbers must end the program with the same line whether the flags are both off
        // or both on.
        Kit.errors.ErrorMessages = Kit.errors.ErrorHalt = flags;
        ReportKitError(c.procedure, c.code);
      });
      EXPECT_EQ(result.exit_code, 1) << c.line;
      EXPECT_EQ(result.out, c.line);
    }
}

// Graphics mode is left before the kit ends the program: the lines reach the
// terminal, not the graphics screen.
TEST(ReportKitError, EndingsLeaveGraphicsFirst) {
  struct Case {
    std::int16_t procedure, code;
    bool messages, halt;
    const char* input;
    std::string out;
  };
  // The expected text is what reaches the terminal, so the last case expects none: its prompt went
  // to the graphics screen, and Ctrl-C adds nothing after graphics is left.
  const Case cases[] = {
      {40, 0, false, false, "", "FATAL Error 1: illegal procedure number 40\r\n"},
      {1, 9, false, false, "", "FATAL Error 2: illegal Error code 9\r\n"},
      {1, 2, false, true, "", "Kestrel Error #2 in procedure #1\r\n"},
      {1, 2, true, false, "\x03", ""},  // the prompt is drawn; Ctrl-C ends
  };
  for (const Case& c : cases) {
    auto result = RunChild(
        [&] {
          // Puts the headless display and an empty file set in place, which must happen before
          // EnterGraphics.
          kittest::Install({});
          Texts();
          Kit.raster.DisplayType = DisplayCga;
          EnterGraphics();
          Kit.errors.ErrorMessages = c.messages;
          Kit.errors.ErrorHalt = c.halt;
          ReportKitError(c.procedure, c.code);
        },
        c.input);
    EXPECT_EQ(result.exit_code, 1) << c.procedure << "," << c.code;
    EXPECT_EQ(result.out, c.out) << c.procedure << "," << c.code;
  }
}

// In graphics mode the two lines are drawn at rows 24 and 25 and the
// graphics cursor goes back where it was.
TEST(ReportKitError, GraphicsModeDrawsTheLinesAtTheBottom) {
  auto result = RunChild(
      [] {
        // Row 0 of glyph g in this font is g itself, so the top byte of a drawn cell can be read
        // back as the character code.
        kittest::Install({{{"8x8.FON", kittest::TestCellFont()}}});
        // Marks the cell font as not loaded, so that the glyphs come from the font just installed;
        // the comparison below depends on its byte values.
        Kit.raster.CellFontLoaded = false;
        Kit.raster.DisplayType = DisplayCga;
        EnterGraphics();
        Texts();
        // Control bytes are expected as glyphs on the graphics screen, whereas the terminal gets
        // question marks for them.
        Kit.errors.ErrorTexts[3] = std::string("a\x1b") + "\x9b";
        Raster offscreen{};
        Kit.raster.OffscreenBuffer = offscreen.data();
        // Drawing now goes to the offscreen buffer. The report must still appear on the visible
        // screen and leave this target selected, which the exits with 10 and 12 check.
        SelectScreen(2);
        Kit.errors.ErrorMessages = true;
        Kit.errors.ErrorHalt = false;
        SetTextCursor(5, 3);
        ReportKitError(7, 3);
        const std::string first = "Kestrel Error #3 in procedure #7";
        const std::string second = std::string("(a\x1b") + "\x9b in proc7).  Hit enter: ";
        // Reads the top byte of a text cell, with columns and rows counted from 1: row 24 starts
        // at pixel row 184 and row 25 at 192.
        auto cell = [](int column, int row) {
          return VisibleScreen()[RowOffset(static_cast<std::int16_t>(8 * (row - 1))) + column - 1];
        };
        // Mismatches are counted and turned into an exit code, because a failed expectation inside
        // the child would not reach the parent's test result.
        int bad = 0;
        for (std::size_t i = 0; i < first.size(); ++i) bad += cell(1 + i, 24) != static_cast<std::uint8_t>(first[i]);
        for (std::size_t i = 0; i < second.size(); ++i) bad += cell(1 + i, 25) != static_cast<std::uint8_t>(second[i]);
        if (bad) _exit(10);
        if (Kit.raster.TextColumn != 5 || Kit.raster.TextRow != 3) _exit(11);
        if (Kit.raster.DrawTarget != offscreen.data()) _exit(12);
        if (!Kit.raster.GraphicsActive || platform::VideoGetMode() != 6) _exit(13);
        EndGraphic();
        _exit(0);
      },
      "\r");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out, "");
}

TEST(ReportKitError, TerminalGetsNoControlBytesFromTheTexts) {
  auto result = RunChild([] {
    Texts();
    // Escape becomes a question mark while "[2J" stays as plain text. The bytes 07, 7f, 9b, 80 and
    // 9f give the five marks in a row, and a0 and ff pass unchanged.
    Kit.errors.ErrorTexts[5] = std::string("a\x1b[2J\x07\x7f") + "\x9b\x80\x9f\xa0\xffz";
    Kit.errors.ProcedureNames[6] = "tab\there";
    Kit.errors.ErrorMessages = true;
    Kit.errors.ErrorHalt = true;
    ReportKitError(6, 5);
  });
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, "Kestrel Error #5 in procedure #6\r\n(a?[2J?????\xa0\xffz in tab?here)");
}

using ErrorFileTest = kittest::ErrorFile;

TEST_F(ErrorFileTest, LinesInOrderWithAnyLineEnd) {
  std::string text;
  const char* ends[] = {"\r\n", "\r", "\n"};
  for (int i = 0; i < 37; ++i) text += "line" + std::to_string(i + 1) + ends[i % 3];
  text += "line38\r\n";
  File(text);
  LoadErrorTexts();
  EXPECT_EQ(Kit.errors.ProcedureNames[0], "line1");
  EXPECT_EQ(Kit.errors.ProcedureNames[27], "line28");
  EXPECT_EQ(Kit.errors.ErrorTexts[0], "line29");
  EXPECT_EQ(Kit.errors.ErrorTexts[7], "line36");
  EXPECT_EQ(Kit.errors.ErrorFileTrailer, "line37");
}

TEST_F(ErrorFileTest, LongLinesAreCut) {
  std::string text;
  // Lengths start at 81, one over the limit. Finding the B line in entry 1 shows that the cut-off
  // rest is dropped and does not become a line of its own.
  for (int i = 0; i < 36; ++i) text += std::string(81 + i, static_cast<char>('A' + i % 26)) + "\r\n";
  text += std::string(45, 't') + "\r\n";
  File(text);
  LoadErrorTexts();
  EXPECT_EQ(Kit.errors.ProcedureNames[0], std::string(80, 'A'));
  EXPECT_EQ(Kit.errors.ProcedureNames[1], std::string(80, 'B'));
  // Index 35 is the last error text, and 35 % 26 is 9, so it consists of the letter J.
  EXPECT_EQ(Kit.errors.ErrorTexts[7], std::string(80, 'A' + 35 % 26));
  EXPECT_EQ(Kit.errors.ErrorFileTrailer, std::string(40, 't'));
}

TEST_F(ErrorFileTest, MissingLinesAreEmpty) {
  std::string text;
  // Thirty lines fill the 28 names and the first two texts, leaving texts 2 to 7 and the trailer
  // without a line.
  for (int i = 0; i < 30; ++i) text += "l" + std::to_string(i + 1) + "\r\n";
  File(text);
  // A leftover value shows that loading clears the trailer when its line is missing.
  Kit.errors.ErrorFileTrailer = "old";
  LoadErrorTexts();
  EXPECT_EQ(Kit.errors.ErrorTexts[1], "l30");
  for (int i = 2; i < 8; ++i) EXPECT_EQ(Kit.errors.ErrorTexts[i], "") << i;
  EXPECT_EQ(Kit.errors.ErrorFileTrailer, "");

  // An empty file must also blank the entries that the first load filled.
  File("");
  LoadErrorTexts();
  EXPECT_EQ(Kit.errors.ProcedureNames[0], "");
  EXPECT_EQ(Kit.errors.ErrorTexts[0], "");
}

// The fixture installs no files, so loading falls back to built-in texts: procedure 0 and code 0
// keep real ones, the others read as unknown. LoadErrorTexts itself reports error 0, which takes
// the first "\r"; the explicit report takes the second.
TEST_F(ErrorFileTest, MissingFileGivesDefaultsAndReports) {
  auto result = RunChild(
      [] {
        Kit.errors.ErrorMessages = true;
        Kit.errors.ErrorHalt = false;
        LoadErrorTexts();
        if (Kit.errors.ProcedureNames[1] != "** UNKNOWN **" || Kit.errors.ProcedureNames[27] != "** UNKNOWN **")
          _exit(2);
        if (Kit.errors.ErrorTexts[1] != "** UNKNOWN **" || Kit.errors.ErrorTexts[7] != "** UNKNOWN **") _exit(3);
        if (Kit.errors.LastKitError != 0) _exit(4);
        ReportKitError(0, 1);
      },
      "\r\r");
  EXPECT_EQ(result.exit_code, Returned);
  EXPECT_EQ(result.out,
            "Kestrel Error #0 in procedure #0\r\n(Error.MSG missing in InitGraphic).  Hit enter: "
            "Kestrel Error #1 in procedure #0\r\n(** UNKNOWN ** in InitGraphic).  Hit enter: ");
}

}  // namespace
