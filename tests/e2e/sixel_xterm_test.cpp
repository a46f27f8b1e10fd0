// SPDX-License-Identifier: GPL-2.0-or-later
// gainplot and normchart in a real terminal: xterm in VT340 mode (sixel
// graphics), and mlterm, on a virtual X server, the program started by a small shell
// script with no display server named, as over ssh. The X server's picture
// of the terminal must hold the program's screen fitted to the terminal;
// a key typed into the xterm ends the wait; afterwards the terminal is as
// before (settings, cursor shown, main screen) and takes a typed line.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/display_x11.h"
#include "tests/e2e/xserver.h"
#include "tests/support/strokes_model.h"
#include "tests/support/support.h"

// After gtest: Xlib's macros (None, Bool) would clash with its names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using testsupport::Image;
using testsupport::TempDir;

bool XtermInstalled() { return std::system("command -v xterm >/dev/null 2>&1") == 0; }

// Sixel colours are given in percent: two colours agree when each channel
// names the same percentage.
bool SameInSixel(std::uint32_t a, std::uint32_t b) {
  for (int shift : {16, 8, 0}) {
    const int ca = static_cast<int>(a >> shift & 255), cb = static_cast<int>(b >> shift & 255);
    if ((ca * 100 + 127) / 255 != (cb * 100 + 127) / 255) return false;
  }
  return true;
}

// What window `id` shows, as 0xRRGGBB pixels.
bool GrabWindow(const std::string& display_name, unsigned long id, Image& image) {
  const e2e::XConnection x(display_name);
  return x.display && e2e::GrabWindow(x.display, id, image);
}

// The picture the fitting rule gives for a terminal of columns x rows cells
// of cell_w x cell_h pixels: the screen at its 4:3 size (640x480), as large
// as fits in all columns and in whole sixel bands of all rows but the last,
// and in 1000x1000 (the largest xterm draws), a whole multiple where one
// fits, reduced keeping every stroke where it is smaller.
Image Expected(const Image& screen, int columns, int rows, int cell_w, int cell_h) {
  const int area_w = std::min(columns * cell_w, 1000), area_h = std::min((rows - 1) * cell_h, 1000) / 6 * 6;
  const int nw = 640, nh = 480;
  Image picture;
  if (area_w >= nw && area_h >= nh) {
    const int k = std::min(area_w / nw, area_h / nh);
    picture.width = nw * k;
    picture.height = nh * k;
  } else if (area_w * nh <= area_h * nw) {
    picture.width = area_w;
    picture.height = area_w * nh / nw;
  } else {
    picture.height = area_h;
    picture.width = area_h * nw / nh;
  }
  return testsupport::KeepStrokesModel(screen, picture.width, picture.height);
}

// Pixels of `want` that the grab does not show at (left, top), up to `limit`.
int Wrong(const Image& grab, const Image& want, int left, int top, int limit) {
  if (left + want.width > grab.width || top + want.height > grab.height) return limit;
  int wrong = 0;
  for (int y = 0; y < want.height && wrong < limit; ++y)
    for (int x = 0; x < want.width && wrong < limit; ++x)
      if (!SameInSixel(grab.At(left + x, top + y), want.At(x, y))) ++wrong;
  return wrong;
}

struct Case {
  const char* program;
  int columns, rows;
  bool vt340 = true;               // else a plain xterm: no sixel graphics
  const char* terminal = "xterm";  // or "mlterm"
};

class InXterm : public e2e::WithXServer {
 protected:
  void SetUp() override {
    if (!XtermInstalled()) GTEST_SKIP() << "xterm is not installed";
    e2e::WithXServer::SetUp();
  }

  void Run(const Case& c) {
    SCOPED_TRACE(std::string(c.program) + " in " + c.terminal + " at " + std::to_string(c.columns) + "x" +
                 std::to_string(c.rows) + (c.vt340 ? "" : ", plain xterm"));
    TempDir dir;
    if (std::string(c.program) == "gainplot") {
      for (const char* name : {"EGAVGA.BGI", "SANS.CHR", "GOTH.CHR"}) dir.CopyShare(name);
      dir.CopySample("gbw.cfg");
      dir.CopySample("evday.dat");
    } else {
      for (const char* name : {"4x6.fon", "8x8.FON", "Error.msg"}) dir.CopyShare(name);
    }
    const std::string d = dir.path + "/";
    // The run, then what the terminal is left as: its settings, the cursor
    // and screen modes as the terminal itself reports them (DECRQM), and a
    // line typed at a shell-like read.
    // First the cell size, as the terminal tells it (CSI 16 t).
    dir.Write("run.sh", "cd " + dir.path + "\n" + "echo \"$WINDOWID\" > " + d +
                            "windowid\n"
                            "saved=$(stty -g); stty -icanon -echo min 0 time 5\n"
                            "printf '\\033[16t'; cat > " +
                            d +
                            "cell\n"
                            "stty \"$saved\"\n"
                            "stty -g > " +
                            d +
                            "stty.before\n"
                            "env -u DISPLAY -u WAYLAND_DISPLAY -u GAINCHART_DISPLAY GAINCHART_SCREENSHOT=" +
                            d + "shot.png " + testsupport::BinDir() + "/" + c.program + " 2>" + d +
                            "err\n"
                            "echo $? > " +
                            d +
                            "exit\n"
                            "stty -g > " +
                            d +
                            "stty.after\n"
                            "saved=$(stty -g); stty -icanon -echo min 0 time 10\n"
                            "printf '\\033[?25$p\\033[?1049$p'; cat > " +
                            d +
                            "modes\n"
                            "stty \"$saved\"; echo ready > " +
                            d +
                            "ready\n"
                            "read line; echo \"$line\" > " +
                            d + "typed\n");
    const std::string title = "gainchart-xterm";
    const std::string geometry = std::to_string(c.columns) + "x" + std::to_string(c.rows);
    const bool mlterm = std::string(c.terminal) == "mlterm";
    std::vector<std::string> args = {mlterm ? "-g" : "-geometry", geometry, "-T", title, "-e", "sh", d + "run.sh"};
    if (c.vt340 && !mlterm) args.insert(args.begin(), {"-ti", "vt340"});
    testsupport::Background xterm(std::string("/usr/bin/") + c.terminal, dir.path,
                                  {.args = args, .env = {"DISPLAY=" + display_}});
    ASSERT_GT(xterm.pid, 0);
    ASSERT_TRUE(xterm.WaitForFile(d + "shot.png")) << testsupport::ReadFile(d + "err") << xterm.Err();
    Image screen;
    std::string error;
    ASSERT_TRUE(xterm.WaitUntil([&] { return testsupport::ReadPng(d + "shot.png", screen, &error); })) << error;
    const unsigned long window = std::strtoul(testsupport::ReadFile(d + "windowid").c_str(), nullptr, 10);
    ASSERT_NE(window, 0UL);
    if (c.vt340) ExpectFitted(xterm, screen, c, window);
    std::string why;
    ASSERT_TRUE(e2e::WaitForWindow(server_, title, true, why)) << why;
    EXPECT_EQ(e2e::Xdotool(server_, "key k"), 0);
    ASSERT_TRUE(xterm.WaitForFile(d + "ready")) << testsupport::ReadFile(d + "err");
    EXPECT_EQ(testsupport::ReadFile(d + "exit"), "0\n") << testsupport::ReadFile(d + "err");
    const std::string err = testsupport::ReadFile(d + "err");
    if (c.vt340) EXPECT_EQ(err, "");
    else EXPECT_EQ(err.rfind("gainchart: no graphics in this terminal (it does not draw sixel)", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), c.vt340 ? 0 : 1) << err;
    EXPECT_EQ(testsupport::ReadFile(d + "stty.after"), testsupport::ReadFile(d + "stty.before"));
    const std::string modes = testsupport::ReadFile(d + "modes");
    EXPECT_NE(modes.find("\x1b[?25;1$y"), std::string::npos) << "the cursor shown: " << modes.substr(1);
    EXPECT_NE(modes.find("\x1b[?1049;2$y"), std::string::npos) << "the main screen: " << modes.substr(1);
    EXPECT_EQ(e2e::Xdotool(server_, "type hello"), 0);
    EXPECT_EQ(e2e::Xdotool(server_, "key Return"), 0);
    ASSERT_TRUE(xterm.WaitForFile(d + "typed"));
    EXPECT_TRUE(xterm.WaitUntil([&] { return testsupport::ReadFile(d + "typed") == "hello\n"; }, 10))
        << "a line typed after the run: " << testsupport::ReadFile(d + "typed");
    xterm.Wait();
  }

  // The xterm window shows the screen fitted to the terminal, exactly.
  void ExpectFitted(testsupport::Background& xterm, const Image& screen, const Case& c, unsigned long window) {
    // The cell size the terminal told (xterm's default font: 6 x 13).
    int cell_w = 6, cell_h = 13;
    const std::string cell = testsupport::ReadFile(xterm.dir + "/cell");
    if (std::sscanf(cell.c_str(), "\x1b[6;%d;%dt", &cell_h, &cell_w) != 2) cell_w = 6, cell_h = 13;
    SCOPED_TRACE("cells of " + std::to_string(cell_w) + "x" + std::to_string(cell_h));
    const Image want = Expected(screen, c.columns, c.rows, cell_w, cell_h);
    Image grab;
    int best = want.width * want.height;
    const bool shown = xterm.WaitUntil(
        [&] {
          if (!GrabWindow(display_, window, grab)) return false;
          for (int top = 0; top <= 4; ++top)
            for (int left = 0; left <= 4; ++left) best = std::min(best, Wrong(grab, want, left, top, best));
          return best == 0;
        },
        30);
    if (!shown) {
      testsupport::WritePng("/tmp/xterm-grab.png", grab);
      testsupport::WritePng("/tmp/xterm-want.png", want);
    }
    EXPECT_TRUE(shown) << best << " pixels of " << want.width << "x" << want.height << " differ (/tmp/xterm-grab.png)";
  }
};

TEST_F(InXterm, TheChartFitsAnEightyByTwentyFourTerminal) {
  Run({"gainplot", 80, 24});
  Run({"normchart", 80, 24});
}

TEST_F(InXterm, TheChartAtItsFullSizeInALargeTerminal) {
  Run({"gainplot", 132, 50});
  Run({"normchart", 132, 50});
}

// A terminal larger than twice the picture (on a larger virtual screen):
// still the picture at 640x480, as twice would be more than xterm draws.
class InALargeXterm : public InXterm {
 protected:
  void SetUp() override {
    if (!XtermInstalled() || !e2e::XServerInstalled()) GTEST_SKIP() << "xterm, Xvfb or xdotool is not installed";
    std::string error;
    ASSERT_TRUE(e2e::StartXServer(server_, "2000x1400x24", error)) << error;
    display_ = server_.display;
  }
};

TEST_F(InALargeXterm, TheChartStillShows) { Run({"normchart", 220, 80}); }

// mlterm (sixel by default) at its default size: the picture reduced keeping
// every stroke, in whole bands of its 19-row cells.
TEST_F(InXterm, TheChartFitsAnEightyByTwentyFourMlterm) {
  if (std::system("command -v mlterm >/dev/null 2>&1") != 0) GTEST_SKIP() << "mlterm is not installed";
  Run({"gainplot", 80, 24, true, "mlterm"});
  Run({"normchart", 80, 24, true, "mlterm"});
}

// Without sixel graphics the run says so in one line and goes on headless.
TEST_F(InXterm, APlainXtermSaysItShowsNoGraphics) { Run({"normchart", 80, 24, false}); }

}  // namespace
