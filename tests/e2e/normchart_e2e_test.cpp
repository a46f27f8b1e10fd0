// SPDX-License-Identifier: GPL-2.0-or-later
// normchart run as a user runs it: in a folder with the kit's files, a key
// on its input, its exit code, its output and its screenshot.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "chartkit/raster.h"
#include "chartkit/start.h"
#include "normchart/normal_chart.h"
#include "tests/chartkit/kit_support.h"
#include "tests/e2e/xserver.h"
#include "tests/support/support.h"

namespace {

using testsupport::Image;
using testsupport::RunOptions;
using testsupport::RunProgram;
using testsupport::TempDir;

constexpr std::uint32_t LightGreen = 0x55FF55;  // colour 10, the chart's ink
// Tests compare the whole of standard output with this line, so the closing \r\n counts and
// anything else printed makes them fail.
const std::string FatalLine = "Fatal Error: graphics hardware not found or not properly activated\r\n";

void KitFolder(const TempDir& dir) {
  for (const char* name : {"4x6.fon", "8x8.FON", "Error.msg"}) dir.CopyShare(name);
}

// The chart drawn in this process from `font`: what the screenshot must show.
std::vector<std::uint32_t> Golden(const std::vector<std::uint8_t>& font) {
  kittest::Install({kittest::KitFiles(font)});
  // The expected picture comes from the chart code itself, so a change in DrawNormalChart changes
  // the expectation too: the run is compared with that drawing, not with a fixed picture.
  normchart::DrawNormalChart();
  std::vector<std::uint32_t> rgb(640 * 200);
  // Pixel (x, y) goes to entry y * 640 + x, so (3, 2) is entry 1283. An entry is either the ink or
  // black, so another colour in the screenshot counts as wrong.
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 640; ++x) rgb[y * 640 + x] = kittest::Lit(x, y) ? LightGreen : 0;
  // Reset waits until the loop has read the drawing through Lit; from here on the result is a copy
  // of its own.
  kittest::Reset();
  return rgb;
}

// A failed ASSERT here leaves only this helper; the calling test runs on to its next line.
void ExpectScreenshot(const std::string& path, const std::vector<std::uint32_t>& golden) {
  Image image;
  std::string error;
  ASSERT_TRUE(testsupport::ReadPng(path, image, &error)) << error;
  // The size is settled before the loop, which indexes golden as 640 by 200.
  ASSERT_EQ(image.width, 640);
  ASSERT_EQ(image.height, 200);
  // Each differing pixel is counted but only the first five are named: with 12 wrong, five
  // failures give a place and the last check shows 12.
  int wrong = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 640; ++x)
      if (image.At(x, y) != golden[y * 640 + x] && ++wrong <= 5)
        ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << image.At(x, y);
  EXPECT_EQ(wrong, 0);
  // The name is fixed, so a later mismatch overwrites the picture of an earlier one.
  if (wrong) testsupport::WritePng(std::string(testing::TempDir()) + "normchart-actual.png", image);
}

// normchart followed by cat on the same input: what cat prints is what
// normchart left unread.
RunOptions ThenCat(const std::vector<std::string>& env, const std::string& input) {
  RunOptions options;
  // The shell takes the argument after the script as $0, here the program's path. Its exit code is
  // saved at once, because the next echo would replace $?, and is handed on at the end.
  options.args = {"-c", "\"$0\"; status=$?; echo; echo \"left: $(cat)\"; exit $status",
                  testsupport::BinDir() + "/normchart"};
  options.env = env;
  options.stdin_data = input;
  return options;
}

TEST(Normchart, ShowsTheChartAndConsumesTheKey) {
  TempDir dir;
  KitFolder(dir);
  const auto r = RunProgram("/bin/sh", dir.path, ThenCat({"GAINCHART_SCREENSHOT=" + dir.File("shot.png")}, "xyz"));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The leading newline is the shell's own echo, so normchart itself printed nothing; it took the
  // x and left yz for cat.
  EXPECT_EQ(r.out, "\nleft: yz\n");
  EXPECT_EQ(r.err, "");
  ExpectScreenshot(dir.File("shot.png"), Golden(kittest::BuiltFile("4x6.fon")));
}

TEST(Normchart, FindsTheFilesWhateverTheirCase) {
  TempDir dir;
  // Each name differs in case from the one KitFolder uses, so on a case-sensitive file system an
  // exact lookup of those names would miss.
  dir.CopyShare("4x6.fon", "4X6.FON");
  dir.CopyShare("8x8.FON", "8x8.fon");
  dir.CopyShare("Error.msg", "ERROR.MSG");
  RunOptions options;
  options.env = {"GAINCHART_SCREENSHOT=" + dir.File("shot.png")};
  options.stdin_data = " ";
  const auto r = RunProgram("normchart", dir.path, options);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "");
  ExpectScreenshot(dir.File("shot.png"), Golden(kittest::BuiltFile("4x6.fon")));
}

TEST(Normchart, MissingKitFilesAreShownAndEnterGoesOn) {
  TempDir dir;
  // Error.msg and 4x6.fon are left out, which gives two prompts. In the input, a and Enter answer
  // the first, Escape and Enter the second, k ends the chart and z is left for cat.
  dir.CopyShare("8x8.FON");
  const auto r =
      RunProgram("/bin/sh", dir.path, ThenCat({"GAINCHART_SCREENSHOT=" + dir.File("shot.png")}, "a\r\x1b\rkz"));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "Kestrel Error #0 in procedure #0\r\n(Error.MSG missing in InitGraphic).  Hit enter: "
            "Kestrel Error #1 in procedure #0\r\n(** UNKNOWN ** in InitGraphic).  Hit enter: "
            "\nleft: z\n");
  // Without a font the chart has no glyphs; the band and the bars are there.
  ExpectScreenshot(dir.File("shot.png"), Golden(std::vector<std::uint8_t>(285, 0)));
}

TEST(Normchart, CtrlCAtTheKitPromptEndsWithExitCodeOne) {
  TempDir dir;
  dir.CopyShare("8x8.FON");
  dir.CopyShare("4x6.fon");
  RunOptions options;
  options.env = {"GAINCHART_SCREENSHOT=" + dir.File("shot.png")};
  // Standard input is no terminal here, so Ctrl-C arrives as plain byte 3 and no signal is raised.
  options.stdin_data = "\x03";
  const auto r = RunProgram("normchart", dir.path, options);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "Kestrel Error #0 in procedure #0\r\n(Error.MSG missing in InitGraphic).  Hit enter: ");
  EXPECT_FALSE(testsupport::FileExists(dir.File("shot.png"))) << "graphics never started";
}

TEST(Normchart, AShortFontEndsWithTheReadError) {
  TempDir dir;
  KitFolder(dir);
  // This replaces the font KitFolder copied. At 284 bytes it is one short of the 285 used for the
  // blank font above.
  dir.Write("4x6.fon", std::string(284, '\xff'));
  RunOptions options;
  options.stdin_data = "\r";
  const auto r = RunProgram("normchart", dir.path, options);
  EXPECT_EQ(r.exit_code, 100);
  EXPECT_EQ(r.out, "Runtime error 100 at 0002:0010.\r\n");
}

TEST(Normchart, WithoutADisplayTheFatalMessageAndExitCodeOne) {
  TempDir dir;
  KitFolder(dir);
  RunOptions options;
  // The window is demanded while no display server is named, so the run has to fail instead of
  // choosing another display.
  options.env = {"GAINCHART_DISPLAY=window", "-DISPLAY", "-WAYLAND_DISPLAY",
                 "GAINCHART_SCREENSHOT=" + dir.File("shot.png")};
  options.stdin_data = "\r";
  const auto r = RunProgram("normchart", dir.path, options);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, FatalLine);
  EXPECT_FALSE(testsupport::FileExists(dir.File("shot.png")));
}

TEST(Normchart, OnATerminalCtrlCAtThePromptRestoresIt) {
  TempDir dir;
  dir.CopyShare("8x8.FON");
  dir.CopyShare("4x6.fon");
  testsupport::Background run("normchart", dir.path, {.env = {"GAINCHART_DISPLAY=headless"}, .on_terminal = true});
  ASSERT_GT(run.pid, 0);
  // The prompt waits in raw mode: Ctrl-C is a key, not a signal.
  ASSERT_TRUE(run.WaitUntil([&] {
    // Both conditions must hold before the key is sent: in canonical mode the terminal could turn
    // Ctrl-C into SIGINT, and without the prompt nobody has asked yet.
    termios now{};
    return ::tcgetattr(run.terminal, &now) == 0 && !(now.c_lflag & ICANON) &&
           run.Out().find("Hit enter: ") != std::string::npos;
  }));
  ASSERT_EQ(::write(run.input, "\x03", 1), 1);
  const int status = run.Wait();
  // A death by SIGINT would fail here, which keeps it apart from an ordinary exit with code 1.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  termios after{};
  ASSERT_EQ(::tcgetattr(run.terminal, &after), 0);
  EXPECT_TRUE(testsupport::SameTerminalSettings(run.before, after));
}

TEST(Normchart, OnATerminalTheKeyEndsItAndTheTerminalIsRestored) {
  TempDir dir;
  KitFolder(dir);
  testsupport::Background run(
      "normchart", dir.path,
      {.env = {"GAINCHART_DISPLAY=headless", "GAINCHART_SCREENSHOT=" + dir.File("shot.png")}, .on_terminal = true});
  ASSERT_GT(run.pid, 0);
  // The screenshot's appearance is the sign that the chart is drawn, so the key is typed only
  // after it.
  ASSERT_TRUE(run.WaitForFile(dir.File("shot.png")));
  ASSERT_EQ(::write(run.input, " ", 1), 1);
  const int status = run.Wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  termios after{};
  ASSERT_EQ(::tcgetattr(run.terminal, &after), 0);
  EXPECT_TRUE(testsupport::SameTerminalSettings(run.before, after));
}

// A virtual X server of the test's own, for the run in a real window.
using NormchartWindow = e2e::WithXServer;

TEST_F(NormchartWindow, AKeyInTheWindowEndsTheChart) {
  TempDir dir;
  KitFolder(dir);
  // SDL and X keep memory to the end of the process; that is no leak of ours.
  testsupport::Background run("normchart", dir.path,
                              {.env = {"DISPLAY=" + display_, "-WAYLAND_DISPLAY", "GAINCHART_DISPLAY=window",
                                       "GAINCHART_SCREENSHOT=" + dir.File("shot.png"), "ASAN_OPTIONS=detect_leaks=0"}});
  ASSERT_GT(run.pid, 0);
  ASSERT_TRUE(run.WaitForFile(dir.File("shot.png"))) << run.Err();
  // The memory maps are read while the program still waits for its key; after the key it may be
  // gone.
  const std::string maps = run.Maps();
  EXPECT_NE(maps.find("libSDL2"), std::string::npos) << "the window is open";
  // Keys go to the focused window: only once it has the focus is the key typed.
  std::string error, said;
  ASSERT_TRUE(e2e::WaitForWindow(server_, "normchart: Normal Weight Gain", true, error)) << error;
  // This key goes through the X server, not standard input, so the program can end only if its
  // window receives it.
  ASSERT_EQ(e2e::Xdotool(server_, "key space", &said), 0) << said;
  const int status = run.Wait();
  ASSERT_TRUE(WIFEXITED(status)) << run.Err();
  EXPECT_EQ(WEXITSTATUS(status), 0) << run.Err();
  ExpectScreenshot(dir.File("shot.png"), Golden(kittest::BuiltFile("4x6.fon")));
}

}  // namespace
