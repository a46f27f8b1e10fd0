// SPDX-License-Identifier: GPL-2.0-or-later
// The display demo end to end: the screenshot it writes, what it loads, the
// terminal it leaves behind, and a window on a virtual X server.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "tests/e2e/demo_pattern.h"
#include "tests/e2e/display_x11.h"
#include "tests/e2e/xserver.h"
#include "tests/support/support.h"

namespace {

using testsupport::Image;
using testsupport::RunOptions;
using testsupport::RunProgram;
using testsupport::TempDir;

const std::string Demo = "gainchart-display-demo";

using e2e::PatternColour;
using e2e::PatternRgb;

void ExpectPattern(const std::string& path, int width, int height, int colours, int bit_depth) {
  Image image;
  std::string error;
  ASSERT_TRUE(testsupport::ReadPng(path, image, &error)) << error;
  ASSERT_EQ(image.width, width);
  ASSERT_EQ(image.height, height);
  EXPECT_TRUE(image.palette);
  EXPECT_EQ(image.bit_depth, bit_depth);
  int wrong = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      if (colours != 2 && PatternColour(x, y, width, height, colours) >= 16)
        continue;  // the 256-colour entries are checked where the palette is
      const std::uint32_t want = PatternRgb(x, y, width, height, colours);
      if (image.At(x, y) != want && ++wrong <= 5)
        ADD_FAILURE() << path << " pixel " << x << "," << y << ": " << std::hex << image.At(x, y) << " not " << want;
    }
  EXPECT_EQ(wrong, 0);
  if (wrong) testsupport::WritePng(std::string(::testing::TempDir()) + "display-demo-actual.png", image);
}

TEST(DisplayDemo, HeadlessScreenshotOfEachKindOfScreen) {
  const struct {
    const char* mode;
    int width, height, colours, bit_depth;
  } cases[] = {{"640x480", 640, 480, 16, 4}, {"640x200", 640, 200, 2, 1}, {"1024x768", 1024, 768, 256, 8}};
  for (const auto& c : cases) {
    TempDir dir;
    RunOptions options;
    options.args = {c.mode};
    options.env = {"GAINCHART_SCREENSHOT=" + dir.File("shot.png")};
    options.stdin_data = "k";
    const auto result = RunProgram(Demo, dir.path, options);
    EXPECT_EQ(result.exit_code, 0) << c.mode << result.err;
    EXPECT_EQ(result.out, "display: headless\nkey 107\n") << c.mode;
    EXPECT_EQ(result.err, "");
    ExpectPattern(dir.File("shot.png"), c.width, c.height, c.colours, c.bit_depth);
  }
}

TEST(DisplayDemo, EndsAtTheEndOfInput) {
  for (const bool poll : {false, true}) {
    TempDir dir;
    RunOptions options;
    options.stdin_null = true;
    if (poll) options.args = {"--poll"};
    const auto result = RunProgram(Demo, dir.path, options);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out, poll ? "display: headless\nkey waiting\n" : "display: headless\nkey 13\n");
  }
}

TEST(DisplayDemo, AnUnwritableScreenshotIsOneLineAndTheRunGoesOn) {
  TempDir dir;
  RunOptions options;
  options.env = {"GAINCHART_SCREENSHOT=" + dir.File("missing/shot.png")};
  options.stdin_data = "\n";
  const auto result = RunProgram(Demo, dir.path, options);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out, "display: headless\nkey 13\n");
  EXPECT_NE(result.err.find(dir.File("missing/shot.png")), std::string::npos) << result.err;
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
}

TEST(DisplayDemo, AForcedWindowWithoutADisplayServerFails) {
  TempDir dir;
  RunOptions options;
  options.env = {"GAINCHART_DISPLAY=window", "-DISPLAY", "-WAYLAND_DISPLAY"};
  const auto result = RunProgram(Demo, dir.path, options);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("no window"), std::string::npos) << result.err;
}

// The demo running in the background, its standard input a pipe or a terminal.
using Running = testsupport::Background;

TEST(DisplayDemo, AHeadlessRunWithAScreenshotMapsNoSdl) {
  // Headless forced although a display server is named, and headless because none is.
  const std::vector<std::vector<std::string>> settings = {{"GAINCHART_DISPLAY=headless", "DISPLAY=:99"},
                                                          {"-GAINCHART_DISPLAY", "-DISPLAY", "-WAYLAND_DISPLAY"}};
  for (const auto& setting : settings) {
    TempDir dir;
    std::vector<std::string> env = setting;
    env.push_back("GAINCHART_SCREENSHOT=" + dir.File("shot.png"));
    Running demo(Demo, dir.path, {.env = env});
    ASSERT_GT(demo.pid, 0);
    ASSERT_TRUE(demo.WaitForFile(dir.File("shot.png")));
    const std::string maps = demo.Maps();
    EXPECT_NE(maps.find("libpng"), std::string::npos);  // the maps are the demo's, read at its wait
    EXPECT_EQ(maps.find("libSDL2"), std::string::npos) << setting[0];
    EXPECT_EQ(maps.find("gainchart-window"), std::string::npos) << setting[0];
    ASSERT_EQ(::write(demo.input, " ", 1), 1);
    const int status = demo.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ExpectPattern(dir.File("shot.png"), 640, 480, 16, 4);
  }
}

// The demo at its key wait on a terminal: raw mode then, the terminal's
// settings as before once it has ended, however it ends.
TEST(DisplayDemo, TheTerminalIsRestoredHoweverTheRunEnds) {
  const struct {
    const char* name;
    int signal;        // sent during the wait, or 0
    const char* keys;  // typed during the wait otherwise
    int exit_code;
    const char* out;
  } cases[] = {
      {"SIGINT", SIGINT, "", 128 + SIGINT, "display: headless\n"},
      {"SIGTERM", SIGTERM, "", 128 + SIGTERM, "display: headless\n"},
      {"SIGHUP", SIGHUP, "", 128 + SIGHUP, "display: headless\n"},
      {"a key", 0, "a", 0, "display: headless\nkey 97\n"},
      {"Ctrl-C is a key", 0, "\x03", 0, "display: headless\nkey 3\n"},
      {"Enter", 0, "\r", 0, "display: headless\nkey 13\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    Running demo(Demo, dir.path, {.env = {"GAINCHART_SCREENSHOT=" + dir.File("shot.png")}, .on_terminal = true});
    ASSERT_GT(demo.pid, 0) << c.name;
    ASSERT_TRUE(demo.WaitForFile(dir.File("shot.png"))) << c.name;
    termios during{};
    ASSERT_EQ(::tcgetattr(demo.terminal, &during), 0);
    EXPECT_FALSE(during.c_lflag & (ICANON | ECHO | ISIG)) << c.name << ": raw for the wait";
    if (c.signal) ::kill(demo.pid, c.signal);
    else ASSERT_EQ(::write(demo.input, c.keys, std::strlen(c.keys)), static_cast<ssize_t>(std::strlen(c.keys)));
    const int status = demo.Wait();
    ASSERT_TRUE(WIFEXITED(status)) << c.name;
    EXPECT_EQ(WEXITSTATUS(status), c.exit_code) << c.name;
    EXPECT_EQ(demo.Out(), c.out) << c.name;
    termios after{};
    ASSERT_EQ(::tcgetattr(demo.terminal, &after), 0);
    EXPECT_TRUE(testsupport::SameTerminalSettings(demo.before, after)) << c.name;
  }
}

// A virtual X server of the test's own for the window tests.
class VirtualScreen : public e2e::WithXServer {
 protected:
  // Waits until the demo's window is mapped and, with `focus`, has the
  // keyboard focus: keys typed before that would go elsewhere.
  void WaitForWindow(bool focus) {
    std::string error;
    ASSERT_TRUE(e2e::WaitForWindow(server_, Demo, focus, error)) << error;
  }
  void Type(const std::string& keys) {
    std::string said;
    ASSERT_EQ(e2e::Xdotool(server_, "key " + keys, &said), 0) << keys << ": " << said << e2e::XServerReport(server_);
  }
  std::vector<std::string> Env(const TempDir& dir) const {
    // SDL and X keep memory to the end of the process; that is no leak of ours.
    return {"DISPLAY=" + display_, "-WAYLAND_DISPLAY", "GAINCHART_DISPLAY=window",
            "GAINCHART_SCREENSHOT=" + dir.File("shot.png"), "ASAN_OPTIONS=detect_leaks=0"};
  }
};

// What the close button does: asks the window by WM_DELETE_WINDOW (no
// window manager runs on the virtual screen to do it).
using e2e::FindWindow;
using e2e::GrabWindow;

bool AskToClose(const std::string& display_name, const std::string& title) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (!display) return false;
  const Window window = FindWindow(display, title);
  bool sent = false;
  if (window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    sent = XSendEvent(display, window, False, NoEventMask, &event) != 0;
  }
  XCloseDisplay(display);
  return sent;
}

// 640x200 with tall pixels: shown at 4:3 (640x480 fits the virtual screen
// once), every screen pixel 1 wide and 2.4 tall, sharp.
TEST_F(VirtualScreen, TheWindowShowsTheScreenAtFourToThree) {
  TempDir dir;
  Running demo(Demo, dir.path, {.args = {"640x200"}, .env = Env(dir)});
  ASSERT_GT(demo.pid, 0);
  ASSERT_TRUE(demo.WaitForFile(dir.File("shot.png"))) << demo.Err();
  Image shown;
  bool drawn = false;
  // Until the first frame is up: the screenshot is written once the frame is
  // sent, the server may draw it later.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!drawn && std::chrono::steady_clock::now() < deadline) {
    drawn = GrabWindow(display_, Demo, shown) && shown.width > 0 && shown.At(shown.width - 1, shown.height / 2) != 0;
    if (!drawn) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(drawn) << e2e::XServerReport(server_);
  ASSERT_EQ(shown.width, 640);
  ASSERT_EQ(shown.height, 480);
  int wrong = 0;
  for (int wy = 0; wy < 480; ++wy) {
    const double sy = (wy + 0.5) * 200 / 480;
    if (sy - static_cast<int>(sy) < 0.25 || sy - static_cast<int>(sy) > 0.75) continue;  // away from row edges
    for (int x = 0; x < 640; ++x) {
      const std::uint32_t want = PatternRgb(x, static_cast<int>(sy), 640, 200, 2);
      if (shown.At(x, wy) != want && ++wrong <= 5) ADD_FAILURE() << "window pixel " << x << "," << wy;
    }
  }
  EXPECT_EQ(wrong, 0);
  WaitForWindow(true);
  Type("space");
  const int status = demo.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(VirtualScreen, ClosingTheWindowEndsTheWaitAsCtrlC) {
  for (const bool poll : {false, true}) {
    TempDir dir;
    Running demo(Demo, dir.path,
                 {.args = poll ? std::vector<std::string>{"--poll"} : std::vector<std::string>{}, .env = Env(dir)});
    ASSERT_GT(demo.pid, 0);
    ASSERT_TRUE(demo.WaitForFile(dir.File("shot.png"))) << demo.Err();
    WaitForWindow(false);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(AskToClose(display_, Demo));
    const int status = demo.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << demo.Err();
    EXPECT_EQ(demo.Out(), poll ? "display: window\nkey waiting\n" : "display: window\nkey 3\n");
  }
}

// The X server going away (a logout, a dropped forwarding, a crash) counts
// as the window closed: the wait ends as a key would, the run goes on
// headless and the demo ends normally, with no hang and no crash. Each case
// has a server of its own, ended politely or killed.
TEST(LostXServer, EndsTheWaitAsClosingTheWindow) {
  if (!e2e::XServerInstalled()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  const struct {
    const char* name;
    bool poll;
    int signal;
  } cases[] = {
      {"ReadKey, server ended", false, SIGTERM},
      {"ReadKey, server killed", false, SIGKILL},
      {"--poll, server ended", true, SIGTERM},
      {"--poll, server killed", true, SIGKILL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    e2e::XServer server;
    std::string error;
    ASSERT_TRUE(e2e::StartXServer(server, "1280x1024x24", error)) << error;
    TempDir dir;
    const std::vector<std::string> env = {"DISPLAY=" + server.display, "-WAYLAND_DISPLAY", "GAINCHART_DISPLAY=window",
                                          "GAINCHART_SCREENSHOT=" + dir.File("shot.png"),
                                          "ASAN_OPTIONS=detect_leaks=0"};
    Running demo(Demo, dir.path,
                 {.args = c.poll ? std::vector<std::string>{"--poll"} : std::vector<std::string>{}, .env = env});
    ASSERT_GT(demo.pid, 0);
    ASSERT_TRUE(demo.WaitForFile(dir.File("shot.png"))) << demo.Err();
    ASSERT_TRUE(e2e::WaitForWindow(server, Demo, false, error)) << error;
    e2e::StopXServer(server, c.signal);
    const int status = demo.Wait();  // killed, and so failed, if it outlives a generous bound
    const std::string err = demo.Err();
    ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status << "; " << err;
    EXPECT_EQ(WEXITSTATUS(status), 0) << err;
    EXPECT_EQ(demo.Out(), c.poll ? "display: window\nkey waiting\n" : "display: window\nkey 3\n");
    EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
    EXPECT_EQ(err.find("runtime error"), std::string::npos) << err;
  }
}

TEST_F(VirtualScreen, AKeyInTheWindowEndsTheDemo) {
  const struct {
    std::vector<std::string> args;
    const char* key;
    std::string out;
    int width, height, colours, depth;
  } cases[] = {
      {{}, "space", "display: window\nkey 32\n", 640, 480, 16, 4},
      {{"640x200", "--poll"}, "Escape", "display: window\nkey waiting\n", 640, 200, 2, 1},
      {{"640x200"}, "ctrl+c", "display: window\nkey 3\n", 640, 200, 2, 1},
      {{"1024x768"}, "alt+Return Return", "display: window\nkey 13\n", 1024, 768, 256, 8},  // Alt+Enter is no key
      {{}, "F1", "display: window\nkey 0\n", 640, 480, 16, 4},
  };
  for (const auto& c : cases) {
    TempDir dir;
    Running demo(Demo, dir.path, {.args = c.args, .env = Env(dir)});
    ASSERT_GT(demo.pid, 0);
    ASSERT_TRUE(demo.WaitForFile(dir.File("shot.png"))) << demo.Err();
    EXPECT_NE(demo.Maps().find("libSDL2"), std::string::npos);  // the window module is in
    WaitForWindow(true);
    Type(c.key);
    if (HasFatalFailure()) return;
    const int status = demo.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.key << " " << demo.Err();
    EXPECT_EQ(demo.Out(), c.out);
    ExpectPattern(dir.File("shot.png"), c.width, c.height, c.colours, c.depth);
  }
}

}  // namespace
