// SPDX-License-Identifier: GPL-2.0-or-later
// gainplot run as a user runs it: files in a folder, a key on standard
// input, the exit code, what it wrote, and its screenshot decoded.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <map>
#include <thread>

#include "platform/runtime/real6.h"
#include "tests/e2e/xserver.h"
#include "tests/support/support.h"

using testsupport::Image;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::TempDir;

namespace {

// ExpectChartAt640x480 accepts no pixel outside these four values, so a blended or shifted shade
// fails there.
constexpr std::uint32_t White = 0xFFFFFF, Cyan = 0x00AAAA, Red = 0xAA0000, Black = 0;
// Record d starts at byte d * 274 and holds its weight in its first six bytes: day 140 is at byte
// 38360.
constexpr int RecordSize = 274;

// "evday.dat" of 281 records with the given weights (others 0).
std::string Diary(const std::map<int, double>& weights) {
  // Records 0 to 280 fit, so a key in the map must lie in that range; a larger day would be copied
  // past the end of the string.
  std::string bytes(281 * RecordSize, '\0');
  for (auto [day, weight] : weights) {
    platform::Real6 r{};
    if (!platform::DoubleToReal6(weight, r)) std::abort();
    std::copy(r.begin(), r.end(), bytes.begin() + day * RecordSize);
  }
  return bytes;
}

// The order of the lines carries the meaning: a title, the driver number, the base weight, the
// number of days.
std::string Settings(const std::string& driver, const std::string& base, const std::string& days) {
  return "gbw settings\r\n" + driver + "\r\n" + base + "\r\n" + days + "\r\n";
}

// A folder laid out as the README says: driver and font files, a term.
void LayOut(const TempDir& dir) {
  // "gbw.cfg" is left out on purpose: each test writes its own, and a folder without one is a case
  // in itself.
  for (const char* name :
       {"CGA.BGI", "EGAVGA.BGI", "IBM8514.BGI", "HERC.BGI", "ATT.BGI", "PC3270.BGI", "SANS.CHR", "GOTH.CHR"})
    dir.CopyShare(name);
  std::map<int, double> weights;
  for (int d = 1; d <= 280; ++d) weights[d] = 120 + d / 10.0;  // day 140: gain 14
  dir.Write("evday.dat", Diary(weights));
}

RunResult RunGainplot(const TempDir& dir) {
  RunOptions options;
  options.env = {"GAINCHART_DISPLAY=headless", "GAINCHART_SCREENSHOT=" + dir.File("shot.png")};
  // This one byte is the key that ends the wait after the chart is drawn.
  options.stdin_data = " ";
  return testsupport::RunProgram("gainplot", dir.path, options);
}

// Keeps a screenshot that did not match beside the test binaries.
void Keep(const TempDir& dir, const std::string& name) {
  // With an error code the copy does not throw when there is no screenshot, so the failure already
  // recorded stays the one reported.
  std::error_code ignored;
  std::filesystem::copy_file(dir.File("shot.png"), std::string(GAINCHART_BIN_DIR) + "/../tests/" + name + ".png",
                             std::filesystem::copy_options::overwrite_existing, ignored);
}

// Runs that end before anything is shown.
struct QuietCase {
  const char* name;
  const char* settings;  // nullptr: no "gbw.cfg"
  const char* remove;    // a file taken out of the folder
  int exit_code;
  const char* complaint;  // on standard error; "" for none
};

TEST(GainplotRun, RunsThatShowNothing) {
  const QuietCase cases[] = {
      {"no gbw.cfg", nullptr, "", 0, ""},
      {"driver -2", "gbw\r\n-2\r\n130\r\n280\r\n", "", 0, ""},
      {"driver 0", "gbw\r\n0\r\n130\r\n280\r\n", "", 0, ""},
      {"driver 9 without its driver file", "gbw\r\n9\r\n130\r\n280\r\n", "EGAVGA.BGI", 1, "EGAVGA.BGI missing"},
      {"base weight abc", "gbw\r\n9\r\nabc\r\n280\r\n", "", 1, "still pending"},
      {"driver 11", "gbw\r\n11\r\n130\r\n280\r\n", "", 1, "no graphics driver 11"},
      {"driver -1", "gbw\r\n-1\r\n130\r\n280\r\n", "", 1, "graphics driver -1"},
  };
  for (const QuietCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case keeps a removed driver file or an earlier "shot.png" from
    // reaching the next one.
    TempDir dir;
    LayOut(dir);
    if (c.settings) dir.Write("gbw.cfg", std::string(c.settings));
    if (*c.remove) std::filesystem::remove(dir.File(c.remove));
    const RunResult run = RunGainplot(dir);
    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(testsupport::FileExists(dir.File("shot.png")));
    if (*c.complaint) {
      EXPECT_NE(run.err.find(c.complaint), std::string::npos) << run.err;
      // One line end means one complaint: a second message after the expected one fails the case.
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    } else {
      EXPECT_EQ(run.err, "");
    }
  }
}

TEST(GainplotRun, ADriverFileOfAnotherOriginIsRefused) {
  TempDir dir;
  LayOut(dir);
  dir.Write("gbw.cfg", Settings("9", "120", "280"));
  // The removal below leaves only this lower-case name. The refusal, in place of "missing", shows
  // that the file was found whatever its case. The space after \x08 ends the escape; without it
  // the "a" would be read as another hex digit.
  dir.Write("egavga.bgi", std::string("pk\x08\x08 a driver of some other graphics library"));
  std::filesystem::remove(dir.File("EGAVGA.BGI"));
  const RunResult run = RunGainplot(dir);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("not a file of this graphics library"), std::string::npos) << run.err;
  EXPECT_FALSE(testsupport::FileExists(dir.File("shot.png")));
}

// An ASSERT in here returns from this function only, so a caller that has more to do must ask
// HasFailure() afterwards.
void ExpectChartAt640x480(const Image& shot) {
  // The size comes first because the pixel reads below rely on it.
  ASSERT_EQ(shot.width, 640);
  ASSERT_EQ(shot.height, 480);
  for (int y = 0; y <= 431; ++y) ASSERT_EQ(shot.At(63, y), White) << "vertical axis, row " << y;
  for (int x = 63; x <= 639; ++x) ASSERT_EQ(shot.At(x, 431), White) << "horizontal axis, column " << x;
  // The line's points: day d at (2d + 63, 431 - trunc(10 gain)).
  for (int d : {1, 70, 140, 210, 280}) {
    // Day 140 has gain 14 and so row 431 - 140 = 291, column 343. Subtracting 120 from the sum
    // keeps the rounding of a stored weight: day 1 gives slightly less than 0.1, which truncates
    // to 0 pixels, row 431.
    const int row = 431 - static_cast<int>(std::trunc(10 * (120 + d / 10.0 - 120)));
    EXPECT_EQ(shot.At(2 * d + 63, row), White) << "day " << d;
  }
  // Both corners belong to the box: 63..82 by 435..446 is 20 by 12 pixels. The minimum counts
  // below ask that text is there, not for its exact strokes.
  auto count = [&](int x1, int y1, int x2, int y2, std::uint32_t colour) {
    int n = 0;
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) n += shot.At(x, y) == colour;
    return n;
  };
  // The boxes follow the chart's scale: week 0 begins at column 63, where day 0 lies, and gain 42
  // belongs at row 431 - 420 = 11.
  EXPECT_GT(count(63, 435, 82, 446, Cyan), 10);    // week number 0
  EXPECT_GT(count(43, 11, 62, 22, Cyan), 10);      // gain number 42
  EXPECT_GT(count(3, 107, 42, 260, Red), 50);      // "Weight Gain"
  EXPECT_GT(count(274, 456, 420, 470, Red), 50);   // "Week of Term"
  EXPECT_GT(count(127, 47, 342, 54, White), 200);  // the prompt
  EXPECT_EQ(count(343, 47, 511, 95, White), 0);    // the progress text is gone
  EXPECT_EQ(count(400, 300, 639, 420, White), 0);  // below the line: empty
  for (std::uint32_t c : shot.rgb) ASSERT_TRUE(c == Black || c == White || c == Cyan || c == Red) << std::hex << c;
}

TEST(GainplotRun, DrawsTheChartAndEndsOnAKey) {
  TempDir dir;
  LayOut(dir);
  dir.Write("gbw.cfg", Settings("9", "120", "280"));
  const RunResult run = RunGainplot(dir);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  Image shot;
  std::string error;
  ASSERT_TRUE(testsupport::ReadPng(dir.File("shot.png"), shot, &error)) << error;
  ExpectChartAt640x480(shot);
  // HasFailure() also sees what failed inside the helper, so a wrong picture is kept for a look.
  if (HasFailure()) Keep(dir, "gainplot_vga");
}

TEST(GainplotRun, TwoColourModesShowEverythingInWhite) {
  TempDir dir;
  LayOut(dir);
  dir.Write("GBW.CFG", Settings("1", "120", "280"));
  const RunResult run = RunGainplot(dir);
  EXPECT_EQ(run.exit_code, 0);
  Image shot;
  ASSERT_TRUE(testsupport::ReadPng(dir.File("shot.png"), shot));
  ASSERT_EQ(shot.width, 640);
  ASSERT_EQ(shot.height, 200);
  for (int y = 0; y <= 179; ++y) EXPECT_EQ(shot.At(63, y), White) << y;
  // This mode has 4 rows to a unit of gain, not 10: 14 * 4 = 56, so the point is at row 123.
  EXPECT_EQ(shot.At(2 * 140 + 63, 179 - 56), White);  // day 140, gain 14
  for (std::uint32_t c : shot.rgb) ASSERT_TRUE(c == Black || c == White) << std::hex << c;
  if (HasFailure()) Keep(dir, "gainplot_cga");
}

TEST(GainplotRun, AMissingFontFileLeavesTheDefaultFontAndTheRunGoesOn) {
  TempDir dir;
  LayOut(dir);
  dir.Write("gbw.cfg", Settings("9", "120", "280"));
  // Unlike a missing driver file, this costs one line on standard error and the exit code stays 0.
  std::filesystem::remove(dir.File("GOTH.CHR"));
  const RunResult run = RunGainplot(dir);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.err.find("GOTH.CHR missing"), std::string::npos) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  Image shot;
  ASSERT_TRUE(testsupport::ReadPng(dir.File("shot.png"), shot));
  // The numbers in the 8x8 font, cyan, still at their points.
  int cyan = 0;
  // One 8x8 cell with its corner at 63,435, the same corner as the number box in the full chart.
  for (int y = 435; y < 443; ++y)
    for (int x = 63; x < 71; ++x) cyan += shot.At(x, y) == Cyan;
  EXPECT_GT(cyan, 5);
}

struct ErrorCase {
  const char* name;
  double weight;
  int exit_code;
  const char* line;
};

// With base 120, the first weight gives a gain of 3e8, or 3e9 rows, beyond 2^31. In the second the
// gain itself still fits a six-byte real, whose limit is about 1.7e38, but ten times it does not.
TEST(GainplotRun, DamagedDataEndsWithTheRunTimeErrorLine) {
  const ErrorCase cases[] = {
      {"a point 2^31 rows up", 120 + 3e8, 207, "Runtime error 207 at 0001:0002.\r\n"},
      {"a scaled gain beyond the real range", 1.5e38, 205, "Runtime error 205 at 0001:0002.\r\n"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    LayOut(dir);
    dir.Write("gbw.cfg", Settings("9", "120", "280"));
    // Day 1 is sound, with a gain of 1, so the run fails on day 2, after a point that could be
    // worked out.
    dir.Write("evday.dat", Diary({{1, 121}, {2, c.weight}}));
    const RunResult run = RunGainplot(dir);
    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_EQ(run.out, c.line);
    EXPECT_EQ(run.err, "");
    EXPECT_FALSE(testsupport::FileExists(dir.File("shot.png")));  // no wait came
  }
}

// The real window on a virtual X server: the chart appears, a key pressed
// in the window ends the run.
TEST(GainplotWindow, ShowsTheChartInAWindowUntilAKey) {
  if (!e2e::XServerInstalled()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  TempDir dir;
  LayOut(dir);
  dir.Write("gbw.cfg", Settings("9", "120", "280"));
  e2e::XServer server;
  std::string error;
  ASSERT_TRUE(e2e::StartXServer(server, "1024x768x24", error)) << error;
  // Pending output is written before the fork, so the child does not start with a copy of it in
  // its buffers.
  std::fflush(nullptr);
  const pid_t plot = fork();
  if (plot == 0) {
    // The child leaves through _exit, which runs no destructors or exit handlers of the test
    // program; those belong to the parent.
    if (chdir(dir.path.c_str()) != 0) _exit(126);
    const int null = open("/dev/null", O_RDWR);
    // With standard input empty, a key can come only through the window.
    dup2(null, 0);
    setenv("DISPLAY", server.display.c_str(), 1);
    // Otherwise SDL might open its window on a Wayland desktop instead of the virtual X server.
    unsetenv("WAYLAND_DISPLAY");
    setenv("GAINCHART_DISPLAY", "window", 1);
    setenv("GAINCHART_SCREENSHOT", dir.File("shot.png").c_str(), 1);
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);  // SDL and X keep memory to the end
    const std::string program = std::string(GAINCHART_BIN_DIR) + "/gainplot";
    execl(program.c_str(), "gainplot", nullptr);
    _exit(127);
  }
  ASSERT_GT(plot, 0);
  // Bounds for a sanitizer build on a loaded machine, never reached otherwise.
  auto within = [](std::chrono::seconds limit, auto done) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Asking once more lets a condition that came true right at the deadline count. The condition
    // may thus be called again after it has held.
    return done();
  };
  int status = 0;
  bool ended = false;
  // waitpid reports the child once and fails after that, so `ended` remembers it, and `status`
  // keeps the value from that one call.
  auto end = [&] { return ended || (ended = waitpid(plot, &status, WNOHANG) == plot); };
  // Watching for the end as well means a program that dies early does not use up the whole minute.
  within(std::chrono::seconds(60), [&] { return end() || testsupport::FileExists(dir.File("shot.png")); });
  const bool shot = testsupport::FileExists(dir.File("shot.png"));
  if (shot && !end()) {
    // Keys go to the focused window: only once the chart's window has the
    // focus does the key reach it.
    std::string said;
    // EXPECT, not ASSERT: returning here would leave the child running, without the kill and wait
    // below.
    EXPECT_TRUE(e2e::WaitForWindow(server, "gainplot: Weight Gain", true, error)) << error;
    EXPECT_EQ(e2e::Xdotool(server, "key space", &said), 0) << said;
    within(std::chrono::seconds(30), end);
  }
  if (!end()) {
    kill(plot, SIGKILL);
    // After SIGKILL a blocking wait is short, and it collects the child so that no zombie is left.
    waitpid(plot, &status, 0);
    ADD_FAILURE() << "gainplot did not end on the key";
  }
  ASSERT_TRUE(shot) << "no screenshot from the window run; " << e2e::XServerReport(server);
  // WEXITSTATUS has a meaning only after a normal exit; a killed run fails on the first half.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  Image image;
  ASSERT_TRUE(testsupport::ReadPng(dir.File("shot.png"), image));
  // The window must show what the headless run draws, so both pass the same checks.
  ExpectChartAt640x480(image);
}

}  // namespace
