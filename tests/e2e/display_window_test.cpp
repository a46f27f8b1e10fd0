// SPDX-License-Identifier: GPL-2.0-or-later
// The window as a desktop user meets it, on virtual X servers of the test's
// own: signals at random moments while it is open, its first size on a
// desktop with a panel and a window manager, one map per start, its title
// and icon, its picture at several sizes against the model of the scaling
// rule, the line a missing window module gives, and screenshots at the
// screen's aspect.
#include <gtest/gtest.h>
// Xlib after GoogleTest: its macros (None, Bool) would break GoogleTest's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <thread>

#include "tests/e2e/demo_pattern.h"
#include "tests/e2e/display_x11.h"
#include "tests/e2e/window_runs.h"
#include "tests/e2e/xserver.h"
#include "tests/platform/sharp_model.h"
#include "tests/support/support.h"

namespace {

using Clock = std::chrono::steady_clock;
using e2e::Describe;
using e2e::Exited;
using e2e::LayOut;
using e2e::WaitForWindowOf;
using e2e::WakeUps;
using e2e::WindowEnv;
using e2e::Within;
using testsupport::Background;
using testsupport::Image;
using testsupport::TempDir;

// What must never be on standard error, whatever ended the run.
void ExpectCleanErr(const std::string& err, const std::string& what) {
  EXPECT_EQ(err.find("X Error"), std::string::npos) << what << ": " << err;
  EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << what << ": " << err;
  EXPECT_EQ(err.find("runtime error"), std::string::npos) << what << ": " << err;
}

// ---- Signals --------------------------------------------------------------

struct SignalCase {
  const char* program;
  int signal;
  const char* name;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.program << " " << c.name; }

class SignalsWhileTheWindowIsOpen : public testing::TestWithParam<SignalCase> {};

// Twenty runs, a few at a time on one server: each is signalled at a random
// moment after its window's map (drawing, presenting, or asleep in the key
// wait) and must end with 128 + n, without an X error and without a hang.
TEST_P(SignalsWhileTheWindowIsOpen, EndWithTheSignalsCodeEveryTime) {
  if (!e2e::XServerInstalled()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  const SignalCase c = GetParam();
  constexpr int Runs = 20, AtOnce = 3;
  constexpr double StartLimit = 60, EndLimit = 20;  // seconds; never reached unless it hangs
  e2e::XServer server;
  std::string error;
  ASSERT_TRUE(e2e::StartXServer(server, "1280x1024x24", error)) << error;
  e2e::XConnection x(server.display);
  ASSERT_TRUE(x.display);
  std::mt19937 random(static_cast<unsigned>(c.signal * 1000 + c.program[0]));
  // Half the runs within 50 ms of the map, while the first frame is
  // presented and the chart drawn (outside the key wait); the others
  // anywhere in the first second, mostly in the wait.
  std::uniform_int_distribution<int> early_ms(0, 50), any_ms(0, 1000);
  struct Run {
    std::unique_ptr<TempDir> dir;
    std::unique_ptr<Background> program;
    Clock::time_point started, due, sent;
    bool mapped = false, signalled = false;
    int delay = 0;
  };
  std::vector<Run> running;
  int started = 0, finished = 0, right = 0;
  while (finished < Runs) {
    while (started < Runs && static_cast<int>(running.size()) < AtOnce) {
      Run run;
      run.dir = std::make_unique<TempDir>();
      LayOut(*run.dir);
      run.program = std::make_unique<Background>(c.program, run.dir->path,
                                                 testsupport::BackgroundOptions{.env = WindowEnv(server.display)});
      ASSERT_GT(run.program->pid, 0);
      run.started = Clock::now();
      running.push_back(std::move(run));
      ++started;
    }
    const auto now = Clock::now();
    for (auto it = running.begin(); it != running.end();) {
      Run& run = *it;
      const std::string what = std::string(c.program) + " run " + std::to_string(finished + 1) + ", " + c.name + " " +
                               std::to_string(run.delay) + " ms after the map";
      bool done = false;
      if (!run.signalled && run.program->Ended()) {
        ADD_FAILURE() << what << ": ended before the signal, " << Describe(run.program->status) << "; "
                      << run.program->Err();
        done = true;
      } else if (!run.mapped) {
        if (e2e::FindWindowOfProcess(x.display, run.program->pid)) {
          run.mapped = true;
          run.delay = finished % 2 ? early_ms(random) : any_ms(random);
          run.due = now + std::chrono::milliseconds(run.delay);
        } else if (now - run.started > std::chrono::duration<double>(StartLimit)) {
          ADD_FAILURE() << what << ": no window; " << e2e::XServerReport(server);
          done = true;
        }
      } else if (!run.signalled) {
        if (now >= run.due) {
          ::kill(run.program->pid, c.signal);
          run.signalled = true;
          run.sent = now;
        }
      } else if (run.program->Ended()) {
        const int status = run.program->status;
        const std::string err = run.program->Err();
        EXPECT_TRUE(Exited(status, 128 + c.signal)) << what << ": " << Describe(status) << "; " << err;
        ExpectCleanErr(err, what);
        if (Exited(status, 128 + c.signal) && err.find("X Error") == std::string::npos) ++right;
        done = true;
      } else if (now - run.sent > std::chrono::duration<double>(EndLimit)) {
        ADD_FAILURE() << what << ": still running " << EndLimit << " s after the signal (a hang)";
        run.program->Wait(0);  // kills it
        done = true;
      }
      if (done) {
        ++finished;
        it = running.erase(it);
      } else {
        ++it;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(right, Runs);
}

INSTANTIATE_TEST_SUITE_P(
    Window, SignalsWhileTheWindowIsOpen,
    testing::Values(SignalCase{"gainplot", SIGINT, "SIGINT"}, SignalCase{"gainplot", SIGTERM, "SIGTERM"},
                    SignalCase{"gainplot", SIGHUP, "SIGHUP"}, SignalCase{"normchart", SIGINT, "SIGINT"},
                    SignalCase{"normchart", SIGTERM, "SIGTERM"}, SignalCase{"normchart", SIGHUP, "SIGHUP"}),
    [](const testing::TestParamInfo<SignalCase>& info) {
      return std::string(info.param.program) + "_" + info.param.name;
    });

// ---- Size, title, icon, one map --------------------------------------------

// A panel of the test's own: a dock window across the top that reserves
// `height` pixels (_NET_WM_STRUT_PARTIAL), as a desktop's task bar does.
Window MakePanel(Display* x, int screen_width, int height) {
  const Window root = DefaultRootWindow(x);
  const Window panel =
      XCreateSimpleWindow(x, root, 0, 0, static_cast<unsigned>(screen_width), static_cast<unsigned>(height), 0, 0, 0);
  const Atom type = XInternAtom(x, "_NET_WM_WINDOW_TYPE", False);
  const Atom dock = XInternAtom(x, "_NET_WM_WINDOW_TYPE_DOCK", False);
  XChangeProperty(x, panel, type, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&dock), 1);
  const long strut[12] = {0, 0, height, 0, 0, 0, 0, 0, 0, screen_width - 1, 0, 0};
  XChangeProperty(x, panel, XInternAtom(x, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(strut), 12);
  XChangeProperty(x, panel, XInternAtom(x, "_NET_WM_STRUT", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(strut), 4);
  XMapWindow(x, panel);
  XSync(x, False);
  return panel;
}

std::vector<unsigned long> RootCardinals(Display* x, const char* name) {
  Atom type;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> out;
  if (XGetWindowProperty(x, DefaultRootWindow(x), XInternAtom(x, name, False), 0, 64, False, XA_CARDINAL, &type,
                         &format, &count, &after, &data) == Success &&
      data && format == 32)
    out.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
  if (data) XFree(data);
  return out;
}

// A window manager from Debian, on the server, until the end of the scope.
struct WindowManager {
  WindowManager(const std::string& display, const TempDir& home) {
    std::fflush(nullptr);
    pid = ::fork();
    if (pid == 0) {
      const int log = ::open(home.File("openbox.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(log, 1);
      ::dup2(log, 2);
      ::setenv("DISPLAY", display.c_str(), 1);
      ::setenv("HOME", home.path.c_str(), 1);
      ::execlp("openbox", "openbox", nullptr);
      _exit(127);
    }
  }
  ~WindowManager() {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
  }
  pid_t pid = -1;
};

bool OpenboxInstalled() { return std::system("command -v openbox >/dev/null 2>&1") == 0; }

// What a window looks like to the desktop, read back from the server.
struct Seen {
  int width = 0, height = 0, min_width = 0, min_height = 0;
  std::string name;
  std::vector<unsigned long> icon;
};

// Starts `program` in a window, reads what the server holds of it, and
// ends it with SIGTERM.
Seen Look(const std::string& display, const char* program) {
  Seen seen;
  TempDir dir;
  LayOut(dir);
  Background run(program, dir.path, {.env = WindowEnv(display, {"GAINCHART_SCREENSHOT=" + dir.File("shot.png")})});
  e2e::XConnection x(display);
  EXPECT_TRUE(x.display);
  if (!x.display || run.pid <= 0) return seen;
  EXPECT_TRUE(run.WaitForFile(dir.File("shot.png"))) << run.Err();
  const Window w = WaitForWindowOf(x.display, run);
  EXPECT_NE(w, 0u) << program << ": no window; " << run.Err();
  if (!w) return seen;
  e2e::WindowSize(x.display, w, seen.width, seen.height);
  e2e::MinimumSize(x.display, w, seen.min_width, seen.min_height);
  seen.name = e2e::WindowName(x.display, w);
  seen.icon = e2e::WindowIcon(x.display, w);
  ::kill(run.pid, SIGTERM);
  EXPECT_TRUE(Exited(run.Wait(), 128 + SIGTERM)) << run.Err();
  ExpectCleanErr(run.Err(), program);
  return seen;
}

void ExpectIcon(const std::vector<unsigned long>& icon, const char* program) {
  ASSERT_GE(icon.size(), 2u) << program << ": no _NET_WM_ICON";
  const unsigned long w = icon[0], h = icon[1];
  EXPECT_EQ(w, 32u) << program;
  EXPECT_EQ(h, 32u) << program;
  ASSERT_EQ(icon.size(), 2 + w * h) << program;
  std::set<unsigned long> colours;
  for (std::size_t i = 2; i < icon.size(); ++i) {
    EXPECT_EQ(icon[i] >> 24 & 0xFF, 0xFFu) << program << ": an opaque icon";
    colours.insert(icon[i] & 0xFFFFFF);
  }
  EXPECT_GE(colours.size(), 3u) << program << ": a picture, not a blank square";
}

const struct {
  const char* program;
  const char* title;
} Programs[] = {{"gainplot", "gainplot: Weight Gain"}, {"normchart", "normchart: Normal Weight Gain"}};

// 1920x1080 with a 32-pixel panel and openbox: 1080 - 32 leaves room for
// 960 rows and a title bar, so both charts open at twice 640x480.
TEST(WindowOnADesktop, OpensAtTheLargestWholeMultipleThatFitsBesideThePanel) {
  if (!e2e::XServerInstalled()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  if (!OpenboxInstalled()) GTEST_SKIP() << "openbox is not installed";
  e2e::XServer server;
  std::string error;
  ASSERT_TRUE(e2e::StartXServer(server, "1920x1080x24", error)) << error;
  e2e::XConnection x(server.display);
  ASSERT_TRUE(x.display);
  MakePanel(x.display, 1920, 32);
  TempDir home;
  WindowManager openbox(server.display, home);
  ASSERT_TRUE(Within(60,
                     [&] {
                       return RootCardinals(x.display, "_NET_WORKAREA").size() >= 4 &&
                              RootCardinals(x.display, "_NET_WORKAREA")[3] == 1048;
                     }))
      << "the work area never left out the panel; openbox: " << testsupport::ReadFile(home.File("openbox.log"));
  for (const auto& p : Programs) {
    const Seen seen = Look(server.display, p.program);
    EXPECT_EQ(seen.width, 1280) << p.program;
    EXPECT_EQ(seen.height, 960) << p.program;
    EXPECT_EQ(seen.min_width, 640) << p.program;
    EXPECT_EQ(seen.min_height, 480) << p.program;
    EXPECT_EQ(seen.name, p.title);
    ExpectIcon(seen.icon, p.program);
  }
}

// Bare screens: the same rule without a window manager, and screens too
// small for the chart with its title bar (the largest 4:3 size that fits
// with it, and half of the native size as the minimum).
TEST(WindowOnABareScreen, OpensAtTheLargestWholeMultipleThatFits) {
  if (!e2e::XServerInstalled()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  const struct {
    const char* screen;
    int width, height, min_width, min_height;
  } cases[] = {{"1920x1080x24", 1280, 960, 640, 480},
               {"1280x1024x24", 640, 480, 640, 480},
               {"640x480x24", 576, 432, 320, 240},
               {"800x480x24", 576, 432, 320, 240}};
  for (const auto& c : cases) {
    e2e::XServer server;
    std::string error;
    ASSERT_TRUE(e2e::StartXServer(server, c.screen, error)) << error;
    for (const auto& p : Programs) {
      const Seen seen = Look(server.display, p.program);
      EXPECT_EQ((std::vector<int>{seen.width, seen.height, seen.min_width, seen.min_height}),
                (std::vector<int>{c.width, c.height, c.min_width, c.min_height}))
          << p.program << " on " << c.screen;
      EXPECT_EQ(seen.name, p.title);
    }
  }
}

// Every window created and mapped on the server while a run lasts, from the
// server's own notifications to the root window.
TEST(WindowOnABareScreen, IsCreatedAndMappedOncePerStart) {
  if (!e2e::XServerInstalled()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  e2e::XServer server;
  std::string error;
  ASSERT_TRUE(e2e::StartXServer(server, "1920x1080x24", error)) << error;
  for (const auto& p : Programs) {
    for (const char* setting : {"GAINCHART_DISPLAY=window", "-GAINCHART_DISPLAY"}) {
      SCOPED_TRACE(std::string(p.program) + " " + setting);
      e2e::XConnection x(server.display);
      ASSERT_TRUE(x.display);
      XSelectInput(x.display, DefaultRootWindow(x.display), SubstructureNotifyMask);
      XSync(x.display, False);
      TempDir dir;
      LayOut(dir);
      Background run(p.program, dir.path,
                     {.env = WindowEnv(server.display, {setting, "GAINCHART_SCREENSHOT=" + dir.File("shot.png")})});
      ASSERT_GT(run.pid, 0);
      ASSERT_TRUE(run.WaitForFile(dir.File("shot.png"))) << run.Err();
      ASSERT_NE(WaitForWindowOf(x.display, run), 0u) << run.Err();
      ::kill(run.pid, SIGTERM);
      EXPECT_TRUE(Exited(run.Wait(), 128 + SIGTERM)) << run.Err();
      XSync(x.display, False);
      int created = 0, mapped = 0;
      while (XPending(x.display)) {
        XEvent event;
        XNextEvent(x.display, &event);
        if (event.type == CreateNotify) ++created;
        if (event.type == MapNotify) ++mapped;
      }
      EXPECT_EQ(created, 1);
      EXPECT_EQ(mapped, 1);
    }
  }
}

// ---- At rest -------------------------------------------------------------------

// A program at its key wait with nothing to show sleeps in the event wait:
// over a second it is not woken at all (a periodic wake-up of the old test
// loop came 100 times a second). Load on the machine cannot wake a sleeping
// process, so this holds however busy the machine is. Both the test loop
// (gainplot, normchart) and the read (the demo) are looked at.
TEST(WindowAtRest, IsNotWokenWhileNothingHappens) {
  if (!e2e::XServerInstalled()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  e2e::XServer server;
  std::string error;
  ASSERT_TRUE(e2e::StartXServer(server, "1280x1024x24", error)) << error;
  for (const char* program : {"gainplot", "normchart", "gainchart-display-demo"}) {
    SCOPED_TRACE(program);
    TempDir dir;
    LayOut(dir);
    Background run(program, dir.path,
                   {.env = WindowEnv(server.display, {"GAINCHART_SCREENSHOT=" + dir.File("shot.png")})});
    ASSERT_GT(run.pid, 0);
    ASSERT_TRUE(run.WaitForFile(dir.File("shot.png"))) << run.Err();
    e2e::XConnection x(server.display);
    ASSERT_NE(WaitForWindowOf(x.display, run), 0u) << run.Err();
    // Settled: the first frame drawn and the window's first events handled.
    long before = WakeUps(run.pid);
    for (int settle = 0; settle < 50; ++settle) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const long now = WakeUps(run.pid);
      if (now == before) break;
      before = now;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_LE(WakeUps(run.pid) - before, 1) << "wake-ups in a second at rest";
    ::kill(run.pid, SIGTERM);
    EXPECT_TRUE(Exited(run.Wait(), 128 + SIGTERM)) << run.Err();
  }
}

// ---- The picture at any size -------------------------------------------------

// The demo's pattern in a window resized by the test (no window manager
// runs, so the size is the one asked for), grabbed from the server and
// compared with the model of the rule: whole factors exactly, others within
// 2 of 255 in each colour. Below the native size the one-pixel border must
// still show on every side.
TEST(WindowPicture, IsTheRulesAtEverySize) {
  if (!e2e::XServerInstalled()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  e2e::XServer server;
  std::string error;
  ASSERT_TRUE(e2e::StartXServer(server, "1920x1080x24", error)) << error;
  const struct {
    const char* mode;  // the demo's screen
    int width, height, colours;
    const char* scale;  // GAINCHART_SCALE
    sharp_model::Mode model;
    int window_w, window_h;
  } cases[] = {
      {"640x200", 640, 200, 2, "sharp", sharp_model::Sharp, 1280, 960},
      {"640x200", 640, 200, 2, "sharp", sharp_model::Sharp, 1000, 700},
      {"640x200", 640, 200, 2, "sharp", sharp_model::Sharp, 300, 200},
      {"640x480", 640, 480, 16, "sharp", sharp_model::Sharp, 1280, 960},
      {"640x480", 640, 480, 16, "sharp", sharp_model::Sharp, 1000, 700},
      {"640x480", 640, 480, 16, "sharp", sharp_model::Sharp, 300, 200},
      {"640x200", 640, 200, 2, "nearest", sharp_model::Nearest, 1000, 700},
      {"640x200", 640, 200, 2, "integer", sharp_model::Integer, 1280, 960},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.scale + " at " + std::to_string(c.window_w) + "x" +
                 std::to_string(c.window_h));
    TempDir dir;
    Background demo("gainchart-display-demo", dir.path,
                    {.args = {c.mode}, .env = WindowEnv(server.display, {std::string("GAINCHART_SCALE=") + c.scale})});
    ASSERT_GT(demo.pid, 0);
    e2e::XConnection x(server.display);
    ASSERT_TRUE(x.display);
    const Window w = WaitForWindowOf(x.display, demo);
    ASSERT_NE(w, 0u) << demo.Err();
    XResizeWindow(x.display, w, static_cast<unsigned>(c.window_w), static_cast<unsigned>(c.window_h));
    XSync(x.display, False);
    // The picture the rule makes: the frame's 4:3 shape fitted and centred,
    // each axis at its own factor (integer: the whole factor below it).
    std::vector<std::uint32_t> frame(static_cast<std::size_t>(c.width) * c.height);
    for (int y = 0; y < c.height; ++y)
      for (int xx = 0; xx < c.width; ++xx)
        frame[static_cast<std::size_t>(y) * c.width + xx] = e2e::PatternRgb(xx, y, c.width, c.height, c.colours);
    int pw = c.window_w, ph = c.window_w * 3 / 4;
    if (ph > c.window_h) {
      ph = c.window_h;
      pw = static_cast<int>(std::lround(c.window_h * 4.0 / 3));
    }
    if (c.model == sharp_model::Integer) {
      pw = pw / c.width * c.width;
      ph = ph / c.height * c.height;
    }
    const int px = (c.window_w - pw) / 2, py = (c.window_h - ph) / 2;
    const auto model = sharp_model::Picture(frame, c.width, c.height, pw, ph, c.model);
    const bool whole = pw % c.width == 0 && ph % c.height == 0;
    const int within = whole || c.model == sharp_model::Nearest ? 0 : 2;
    Image shown;
    std::string first_difference;
    auto matches = [&] {
      if (!e2e::GrabWindow(x.display, w, shown) || shown.width != c.window_w || shown.height != c.window_h) {
        first_difference = "window " + std::to_string(shown.width) + "x" + std::to_string(shown.height);
        return false;
      }
      for (int y = 0; y < c.window_h; ++y)
        for (int xx = 0; xx < c.window_w; ++xx) {
          const bool inside = xx >= px && xx < px + pw && y >= py && y < py + ph;
          const std::uint32_t want =
              inside ? model[static_cast<std::size_t>(y - py) * pw + static_cast<std::size_t>(xx - px)] : 0;
          if (sharp_model::Distance(shown.At(xx, y), want) > within) {
            char text[120];
            std::snprintf(text, sizeof text, "first differing pixel %d,%d: %06x, the model %06x", xx, y,
                          shown.At(xx, y), want);
            first_difference = text;
            return false;
          }
        }
      return true;
    };
    EXPECT_TRUE(Within(30, matches)) << first_difference;
    if (c.window_w < c.width) {
      // No line lost: the border lights the picture's edge rows and columns.
      for (int xx = px; xx < px + pw; xx += 7) {
        EXPECT_NE(shown.At(xx, py), 0u) << "top edge at " << xx;
        EXPECT_NE(shown.At(xx, py + ph - 1), 0u) << "bottom edge at " << xx;
      }
      for (int y = py; y < py + ph; y += 7) {
        EXPECT_NE(shown.At(px, y), 0u) << "left edge at " << y;
        EXPECT_NE(shown.At(px + pw - 1, y), 0u) << "right edge at " << y;
      }
    }
    ::kill(demo.pid, SIGTERM);
    EXPECT_TRUE(Exited(demo.Wait(), 128 + SIGTERM)) << demo.Err();
  }
}

// Covered by another window and uncovered again, the window is exposed and
// shows its picture again (it draws only when needed, so this must not be
// forgotten).
TEST(WindowPicture, ComesBackWhenUncovered) {
  if (!e2e::XServerInstalled()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  e2e::XServer server;
  std::string error;
  ASSERT_TRUE(e2e::StartXServer(server, "1280x1024x24", error)) << error;
  TempDir dir;
  Background demo("gainchart-display-demo", dir.path, {.env = WindowEnv(server.display)});
  ASSERT_GT(demo.pid, 0);
  e2e::XConnection x(server.display);
  ASSERT_TRUE(x.display);
  const Window w = WaitForWindowOf(x.display, demo);
  ASSERT_NE(w, 0u) << demo.Err();
  Image shown;
  auto pattern_shown = [&] {
    if (!e2e::GrabWindow(x.display, w, shown) || shown.width != 640 || shown.height != 480) return false;
    for (int y = 0; y < 480; y += 3)
      for (int xx = 0; xx < 640; xx += 3)
        if (shown.At(xx, y) != e2e::PatternRgb(xx, y, 640, 480, 16)) return false;
    return true;
  };
  ASSERT_TRUE(Within(30, pattern_shown)) << "the first frame";
  // A window over all of it, drawn white by the server, then gone again.
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = WhitePixel(x.display, DefaultScreen(x.display));
  const Window cover = XCreateWindow(x.display, DefaultRootWindow(x.display), 0, 0, 1280, 1024, 0, CopyFromParent,
                                     InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
  XMapRaised(x.display, cover);
  XSync(x.display, False);
  XUnmapWindow(x.display, cover);
  XDestroyWindow(x.display, cover);
  XSync(x.display, False);
  EXPECT_TRUE(Within(30, pattern_shown)) << "after the expose";
  ::kill(demo.pid, SIGTERM);
  EXPECT_TRUE(Exited(demo.Wait(), 128 + SIGTERM)) << demo.Err();
}

// ---- A missing window module -------------------------------------------------

// A copied program with no module beside it, or a broken one, with a
// display server named: one line naming the file and why, then the run goes
// on headless as before. Asked for no window, it says nothing.
TEST(WindowModule, MissingOrBrokenIsOneLineAndTheRunGoesOn) {
  const struct {
    const char* name;
    const char* module_bytes;  // null: no module at all
    const char* setting;
    const char* reason;  // in the line; null: no line at all
  } cases[] = {
      {"missing", nullptr, "-GAINCHART_DISPLAY", "No such file or directory"},
      {"broken", "not a shared object", "-GAINCHART_DISPLAY", "gainchart-window.so"},
      {"missing, headless asked", nullptr, "GAINCHART_DISPLAY=headless", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir install, dir;
    std::filesystem::create_directories(install.File("bin"));
    std::filesystem::create_directories(install.File("lib/gainchart"));
    const std::string program = install.File("bin/gainplot");
    std::filesystem::copy_file(testsupport::BinDir() + "/gainplot", program);
    if (c.module_bytes) install.Write("lib/gainchart/gainchart-window.so", std::string(c.module_bytes));
    LayOut(dir);
    testsupport::RunOptions options;
    options.env = {"DISPLAY=:2147", "-WAYLAND_DISPLAY", c.setting, "GAINCHART_SCREENSHOT=" + dir.File("shot.png")};
    options.stdin_null = true;
    const auto result = testsupport::RunProgram(program, dir.path, options);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_TRUE(testsupport::FileExists(dir.File("shot.png")));
    if (!c.reason) {
      EXPECT_EQ(result.err, "");
      continue;
    }
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_EQ(result.err.rfind("gainchart: no window: ", 0), 0u) << result.err;
    EXPECT_NE(result.err.find(install.path + "/"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("/lib/gainchart/gainchart-window.so"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
  }
}

// ---- Screenshots at the screen's aspect ----------------------------------------

// normchart's 640x200 screen written as 640x480: row r of the picture is
// row (r + 1/2) * 200 / 480 of the screen, pixel for pixel, in the
// screen's own two colours (a palette PNG still); native stays 640x200.
TEST(ScreenshotScale, AspectWritesNormchartAtFourToThree) {
  TempDir dir;
  LayOut(dir);
  auto shot = [&](const char* scale, const std::string& path) {
    testsupport::RunOptions options;
    options.env = {"GAINCHART_DISPLAY=headless", "GAINCHART_SCREENSHOT=" + path, scale};
    options.stdin_data = " ";
    const auto result = testsupport::RunProgram("normchart", dir.path, options);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.err, "");
    Image image;
    std::string error;
    EXPECT_TRUE(testsupport::ReadPng(path, image, &error)) << error;
    return image;
  };
  const Image native = shot("-GAINCHART_SCREENSHOT_SCALE", dir.File("native.png"));
  const Image also_native = shot("GAINCHART_SCREENSHOT_SCALE=native", dir.File("native2.png"));
  const Image aspect = shot("GAINCHART_SCREENSHOT_SCALE=aspect", dir.File("aspect.png"));
  ASSERT_EQ(native.width, 640);
  ASSERT_EQ(native.height, 200);
  EXPECT_EQ(also_native.rgb, native.rgb);
  ASSERT_EQ(aspect.width, 640);
  ASSERT_EQ(aspect.height, 480);
  EXPECT_TRUE(aspect.palette);
  EXPECT_EQ(aspect.bit_depth, 1);
  int wrong = 0;
  for (int y = 0; y < 480; ++y) {
    const int from = (2 * y + 1) * 200 / 960;
    for (int x = 0; x < 640; ++x)
      if (aspect.At(x, y) != native.At(x, from) && ++wrong == 1)
        ADD_FAILURE() << "first differing pixel " << x << "," << y << ": " << std::hex << aspect.At(x, y)
                      << ", the screen's row " << std::dec << from << " has " << std::hex << native.At(x, from);
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
