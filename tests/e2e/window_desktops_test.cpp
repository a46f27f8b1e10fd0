// SPDX-License-Identifier: GPL-2.0-or-later
// The window on the desktops people use: full screen and back under window
// managers that do it and ones that do not, small screens, a display
// server that goes away, and Wayland (weston nested in a virtual X server,
// and weston's headless backend, which has no keyboard or mouse).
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
#include <algorithm>
#include <filesystem>
#include <memory>
#include <thread>

#include "tests/e2e/display_x11.h"
#include "tests/e2e/weston.h"
#include "tests/e2e/window_runs.h"
#include "tests/e2e/xserver.h"
#include "tests/platform/sharp_model.h"
#include "tests/support/support.h"

namespace {

using Clock = std::chrono::steady_clock;
using e2e::Describe;
using e2e::Exited;
using e2e::LayOut;
using e2e::QuietEnv;
using e2e::WaitForWindowOf;
using e2e::WakeUps;
using e2e::WindowEnv;
using e2e::Within;
using testsupport::Background;
using testsupport::Image;
using testsupport::TempDir;

bool Installed(const std::string& command) {
  return std::system(("command -v " + command + " >/dev/null 2>&1").c_str()) == 0;
}

// The screenshot scaled by the window's rule (sharp) into an area of
// area_w x area_h: the 4:3 picture centred, black around it.
Image ScaledByTheRule(const Image& shot, int area_w, int area_h) {
  int pw = area_w, ph = static_cast<int>((static_cast<long long>(area_w) * 3 + 2) / 4);
  if (ph > area_h) {
    ph = area_h;
    pw = static_cast<int>((static_cast<long long>(area_h) * 4 + 1) / 3);
  }
  const auto picture = sharp_model::Picture(shot.rgb, shot.width, shot.height, pw, ph, sharp_model::Sharp);
  Image out;
  out.width = area_w;
  out.height = area_h;
  out.rgb.assign(static_cast<std::size_t>(area_w) * area_h, 0);
  const int px = (area_w - pw) / 2, py = (area_h - ph) / 2;
  for (int y = 0; y < ph; ++y)
    for (int x = 0; x < pw; ++x)
      out.rgb[static_cast<std::size_t>(y + py) * area_w + x + px] = picture[static_cast<std::size_t>(y) * pw + x];
  return out;
}

struct Rect {
  int x, y, width, height;
  bool Holds(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

// Where `shown` differs from `want` by more than `within` in a colour,
// leaving out the parts `covered` by other windows; "" where it does not.
std::string Difference(const Image& shown, const Image& want, int within, const std::vector<Rect>& covered = {}) {
  if (shown.width != want.width || shown.height != want.height)
    return "size " + std::to_string(shown.width) + "x" + std::to_string(shown.height) + ", the model " +
           std::to_string(want.width) + "x" + std::to_string(want.height);
  for (int y = 0; y < want.height; ++y)
    for (int x = 0; x < want.width; ++x)
      if (sharp_model::Distance(shown.At(x, y), want.At(x, y)) > within &&
          std::none_of(covered.begin(), covered.end(), [&](const Rect& r) { return r.Holds(x, y); })) {
        char text[120];
        std::snprintf(text, sizeof text, "first differing pixel %d,%d: %06x, the model %06x", x, y, shown.At(x, y),
                      want.At(x, y));
        return text;
      }
  return "";
}

// ---- Window managers -------------------------------------------------------

// Whether some client holds the root window's redirection: a window
// manager runs and manages new windows. Read from the root window's event
// masks (every client's together), never by asking for the redirection:
// a test holding it for a moment makes a window manager that starts just
// then give up ("a window manager is already running").
bool WindowManagerRuns(Display* x) {
  XWindowAttributes root{};
  return XGetWindowAttributes(x, DefaultRootWindow(x), &root) && (root.all_event_masks & SubstructureRedirectMask);
}

// A window manager from Debian on the server until the end of the scope
// ("none": none).
struct WindowManager {
  WindowManager(const std::string& name, const std::string& display, const TempDir& home) {
    if (name == "none") return;
    // twm places new windows where the user clicks unless told otherwise.
    // Its default fonts are not on a bare X server: the server's own "fixed".
    home.Write(".twmrc", std::string("RandomPlacement\nUsePPosition \"on\"\nTitleFont \"fixed\"\nResizeFont "
                                     "\"fixed\"\nMenuFont \"fixed\"\nIconFont \"fixed\"\nIconManagerFont \"fixed\"\n"));
    // fluxbox's style sets a wallpaper with a helper that, where no image
    // tool is installed, opens a message window at an unforeseeable moment
    // and takes the keyboard's focus: no wallpaper.
    std::filesystem::create_directories(home.File(".fluxbox"));
    home.Write(".fluxbox/overlay", "background: none\n");
    std::fflush(nullptr);
    pid = ::fork();
    if (pid == 0) {
      const int log = ::open(home.File("wm.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(log, 1);
      ::dup2(log, 2);
      ::setenv("DISPLAY", display.c_str(), 1);
      ::setenv("HOME", home.path.c_str(), 1);
      ::execlp(name.c_str(), name.c_str(), nullptr);
      _exit(127);
    }
  }
  ~WindowManager() {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    // fluxbox may linger over its ending: a second later it is killed.
    if (!Within(1, [&] { return ::waitpid(pid, nullptr, WNOHANG) == pid; })) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  pid_t pid = -1;
};

// The window's frame on the screen: its ancestor that is a child of the
// root (the window itself without a window manager), with its border
// (`outer`) or within it.
bool FrameOnScreen(Display* x, Window w, int& fx, int& fy, int& fw, int& fh, bool outer = true) {
  Window frame = w, root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  for (int depth = 0; depth < 8; ++depth) {
    if (!XQueryTree(x, frame, &root, &parent, &children, &count)) return false;
    if (children) XFree(children);
    if (parent == root) break;
    frame = parent;
  }
  XWindowAttributes a{};
  if (!XGetWindowAttributes(x, frame, &a)) return false;
  const int border = outer ? 0 : a.border_width;
  fx = a.x + border;
  fy = a.y + border;
  fw = a.width + 2 * (a.border_width - border);
  fh = a.height + 2 * (a.border_width - border);
  return true;
}

// The parts of window w that windows above its frame cover (a window
// manager's own windows at its start), in w's coordinates: the server
// shows them there, not w.
std::vector<Rect> Covered(Display* x, Window w) {
  std::vector<Rect> out;
  Window frame = w, root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  for (int depth = 0; depth < 8; ++depth) {
    if (!XQueryTree(x, frame, &root, &parent, &children, &count)) return out;
    if (children) XFree(children);
    if (parent == root) break;
    frame = parent;
  }
  int wx = 0, wy = 0;
  Window ignored = 0;
  XTranslateCoordinates(x, w, root, 0, 0, &wx, &wy, &ignored);
  if (!XQueryTree(x, root, &root, &parent, &children, &count)) return out;
  bool above = false;  // children come from the bottom of the stack up
  for (unsigned i = 0; i < count; ++i) {
    if (children[i] == frame) {
      above = true;
      continue;
    }
    XWindowAttributes a{};
    if (above && XGetWindowAttributes(x, children[i], &a) && a.map_state == IsViewable)
      out.push_back({a.x - wx, a.y - wy, a.width + 2 * a.border_width, a.height + 2 * a.border_width});
  }
  if (children) XFree(children);
  return out;
}

// Whether the keyboard's focus is on window w or inside it.
bool HasFocus(Display* x, Window w) {
  Window focus = 0, root = 0, parent = 0, *children = nullptr;
  int revert = 0;
  unsigned count = 0;
  XGetInputFocus(x, &focus, &revert);
  for (int depth = 0; focus > PointerRoot && depth < 8; ++depth) {
    if (focus == w) return true;
    if (!XQueryTree(x, focus, &root, &parent, &children, &count)) return false;
    if (children) XFree(children);
    focus = parent;
  }
  return false;
}

// Whether a window manager has said on the root window that it runs: it
// sets _NET_SUPPORTING_WM_CHECK once its start is done.
bool WindowManagerSaysItRuns(Display* x) {
  const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const bool set = XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                                      &after, &data) == Success &&
                   count == 1;
  if (data) XFree(data);
  return set;
}

std::vector<std::string> Managers() {
  std::vector<std::string> out = {"none"};
  for (const char* wm : {"openbox", "twm", "fluxbox"})
    if (Installed(wm)) out.push_back(wm);
  return out;
}

class OnEachWindowManager : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (!e2e::XServerInstalled()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
    if (GetParam() != "none" && !Installed(GetParam())) GTEST_SKIP() << GetParam() << " is not installed";
  }
  // A server with the screen and the window manager, ready.
  void Start(const std::string& screen) {
    run_.reset();
    wm_.reset();
    x_.reset();
    server_ = std::make_unique<e2e::XServer>();
    std::string error;
    ASSERT_TRUE(e2e::StartXServer(*server_, screen, error)) << error;
    x_ = std::make_unique<e2e::XConnection>(server_->display);
    ASSERT_TRUE(x_->display);
    wm_ = std::make_unique<WindowManager>(GetParam(), server_->display, home_);
    if (GetParam() != "none") {
      // twm says nothing; the others say when their start is done.
      const bool says = GetParam() != "twm";
      ASSERT_TRUE(
          Within(60, [&] { return WindowManagerRuns(x_->display) && (!says || WindowManagerSaysItRuns(x_->display)); }))
          << GetParam() << " did not start: " << testsupport::ReadFile(home_.File("wm.log"));
    }
  }
  // Runs `program` in a window on the server with a screenshot, and waits
  // for both: the screenshot in shot_, the program's window in window_.
  void RunWindowed(const std::string& program) {
    run_.reset();
    dir_ = std::make_unique<TempDir>();
    LayOut(*dir_);
    run_ = std::make_unique<Background>(
        program, dir_->path,
        testsupport::BackgroundOptions{
            .env = WindowEnv(server_->display, {"GAINCHART_SCREENSHOT=" + dir_->File("shot.png")})});
    ASSERT_GT(run_->pid, 0);
    ASSERT_TRUE(run_->WaitForFile(dir_->File("shot.png"))) << run_->Err();
    ASSERT_TRUE(testsupport::ReadPng(dir_->File("shot.png"), shot_));
    window_ = WaitForWindowOf(x_->display, *run_);
    ASSERT_NE(window_, 0u) << run_->Err();
  }
  // Ended in the reverse order: the run, the window manager, the
  // connection, the server.
  std::unique_ptr<e2e::XServer> server_;
  TempDir home_;
  std::unique_ptr<e2e::XConnection> x_;
  std::unique_ptr<WindowManager> wm_;
  std::unique_ptr<TempDir> dir_;
  std::unique_ptr<Background> run_;
  Image shot_;
  Window window_ = 0;
};

// Alt+Enter makes the window (and its frame, all but the border twm draws
// around it) the whole screen, whether the window manager does full screen
// or not, and the whole chart is drawn
// for the size the window has; a second Alt+Enter gives back the size it
// had, with the chart whole again.
TEST_P(OnEachWindowManager, AltEnterAndBackKeepTheWholeChart) {
  Start("1280x1024x24");
  ASSERT_NO_FATAL_FAILURE(RunWindowed("gainplot"));
  Display* x = x_->display;
  const Window w = window_;
  const Image& shot = shot_;
  Background& run = *run_;
  int before_w = 0, before_h = 0;
  ASSERT_TRUE(e2e::WindowSize(x, w, before_w, before_h));
  std::string difference;
  auto shows_the_chart = [&](int& width, int& height) {
    Image shown;
    if (!e2e::WindowSize(x, w, width, height) || !e2e::GrabWindow(x, w, shown)) {
      difference = "no picture of the window";
      return false;
    }
    difference = Difference(shown, ScaledByTheRule(shot, width, height), 2, Covered(x, w));
    return difference.empty();
  };
  int width = 0, height = 0;
  ASSERT_TRUE(Within(30, [&] { return shows_the_chart(width, height); })) << "before: " << difference;
  // A window manager may give the focus to a window of its own just after
  // ours maps (fluxbox does at its start): the key goes only once ours has it.
  auto alt_enter = [&] {
    std::string out;
    EXPECT_TRUE(Within(10, [&] {
      e2e::Xdotool(*server_, "windowfocus --sync " + std::to_string(w), &out);
      return HasFocus(x, w);
    })) << "the window never got the focus";
    EXPECT_EQ(e2e::Xdotool(*server_, "key --clearmodifiers alt+Return", &out), 0) << out;
  };
  alt_enter();
  int fx = 0, fy = 0, fw = 0, fh = 0;
  EXPECT_TRUE(Within(30,
                     [&] {
                       return FrameOnScreen(x, w, fx, fy, fw, fh, false) && fx == 0 && fy == 0 && fw == 1280 &&
                              fh == 1024 && shows_the_chart(width, height) && width > before_w;
                     }))
      << "full screen: the frame at " << fx << "," << fy << " " << fw << "x" << fh << ", the window " << width << "x"
      << height << "; " << difference;
  alt_enter();
  EXPECT_TRUE(Within(30, [&] { return shows_the_chart(width, height) && width == before_w && height == before_h; }))
      << "back: " << width << "x" << height << ", before " << before_w << "x" << before_h << "; " << difference;
  ::kill(run.pid, SIGTERM);
  EXPECT_TRUE(Exited(run.Wait(), 128 + SIGTERM)) << run.Err();
  EXPECT_EQ(run.Err(), "");
}

// 640x480 and 800x480 screens: the window and its frame (title bar and
// borders) all on the screen, the chart whole in it.
TEST_P(OnEachWindowManager, SmallScreensShowTheWholeWindow) {
  for (const char* screen : {"640x480x24", "800x480x24"}) {
    SCOPED_TRACE(screen);
    const int screen_w = std::atoi(screen), screen_h = 480;
    Start(screen);
    ASSERT_NO_FATAL_FAILURE(RunWindowed("normchart"));
    Display* x = x_->display;
    const Window w = window_;
    const Image& shot = shot_;
    Background& run = *run_;
    int fx = 0, fy = 0, fw = 0, fh = 0, width = 0, height = 0;
    std::string difference;
    EXPECT_TRUE(Within(30,
                       [&] {
                         Image shown;
                         if (!FrameOnScreen(x, w, fx, fy, fw, fh) || !e2e::WindowSize(x, w, width, height) ||
                             !e2e::GrabWindow(x, w, shown))
                           return false;
                         difference = Difference(shown, ScaledByTheRule(shot, width, height), 2, Covered(x, w));
                         return fx >= 0 && fy >= 0 && fx + fw <= screen_w && fy + fh <= screen_h && difference.empty();
                       }))
        << "the frame at " << fx << "," << fy << " " << fw << "x" << fh << ", the window " << width << "x" << height
        << "; " << difference;
    ::kill(run.pid, SIGTERM);
    EXPECT_TRUE(Exited(run.Wait(), 128 + SIGTERM)) << run.Err();
  }
}

INSTANTIATE_TEST_SUITE_P(Desktops, OnEachWindowManager, testing::ValuesIn(Managers()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

// A window manager that is still starting may lose a window's first map
// request (openbox does, now and then): the window asks again and shows,
// and the run reaches its key wait. Here the test is that window manager.
TEST(WindowMapLost, TheWindowAsksAgainAndShows) {
  if (!e2e::XServerInstalled()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  e2e::XServer server;
  std::string error;
  ASSERT_TRUE(e2e::StartXServer(server, "1280x1024x24", error)) << error;
  e2e::XConnection wm(server.display);
  ASSERT_TRUE(wm.display);
  XSelectInput(wm.display, DefaultRootWindow(wm.display), SubstructureRedirectMask);
  XSync(wm.display, False);
  TempDir dir;
  LayOut(dir);
  Background run("gainplot", dir.path,
                 {.env = WindowEnv(server.display, {"GAINCHART_SCREENSHOT=" + dir.File("shot.png")})});
  ASSERT_GT(run.pid, 0);
  int requests = 0;
  EXPECT_TRUE(run.WaitUntil(
      [&] {
        while (XPending(wm.display)) {
          XEvent event;
          XNextEvent(wm.display, &event);
          if (event.type == MapRequest && ++requests > 1) XMapWindow(wm.display, event.xmaprequest.window);
        }
        XFlush(wm.display);
        return testsupport::FileExists(dir.File("shot.png"));
      },
      60))
      << "map requests: " << requests << "; " << run.Err();
  EXPECT_GE(requests, 2);
  ::kill(run.pid, SIGTERM);
  EXPECT_TRUE(Exited(run.Wait(), 128 + SIGTERM)) << run.Err();
  EXPECT_EQ(run.Err(), "");
}

// ---- A display server that goes away --------------------------------------

// The X server ends while both programs wait in their windows: one line
// says so, and the run ends as a closed window ends it (exit 0), soon.
TEST(WindowDisplayGone, TheLineAndTheClosedWindowsEnding) {
  if (!e2e::XServerInstalled()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  for (const char* program : {"gainplot", "normchart"}) {
    for (const int signal : {SIGTERM, SIGKILL}) {
      SCOPED_TRACE(std::string(program) + " " + strsignal(signal));
      e2e::XServer server;
      std::string error;
      ASSERT_TRUE(e2e::StartXServer(server, "1280x1024x24", error)) << error;
      TempDir dir;
      LayOut(dir);
      Background run(program, dir.path,
                     {.env = WindowEnv(server.display, {"GAINCHART_SCREENSHOT=" + dir.File("shot.png")})});
      ASSERT_GT(run.pid, 0);
      ASSERT_TRUE(run.WaitForFile(dir.File("shot.png"))) << run.Err();
      {
        e2e::XConnection x(server.display);
        ASSERT_TRUE(Within(60, [&] { return e2e::FindWindowOfProcess(x.display, run.pid) != 0 || run.Ended(); }));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));  // asleep in the wait
      e2e::StopXServer(server, signal);
      ASSERT_TRUE(run.WaitUntil([&] { return run.Ended(); }, 20) || run.Ended()) << "still running: " << run.Err();
      EXPECT_TRUE(Exited(run.status, 0)) << Describe(run.status) << "; " << run.Err();
      EXPECT_EQ(run.Err(),
                "gainchart: the display went away: the window is gone, and the run ends as if it had been "
                "closed\n");
    }
  }
}

// ---- Wayland ------------------------------------------------------------------

// Where `part` lies in `whole` exactly (-1, -1 if nowhere).
std::pair<int, int> Find(const Image& whole, const Image& part) {
  for (int y = 0; y + part.height <= whole.height; ++y)
    for (int x = 0; x + part.width <= whole.width; ++x) {
      bool same = true;
      for (int yy = 0; same && yy < part.height; yy += (yy == 0 ? 1 : 37))
        for (int xx = 0; same && xx < part.width; ++xx) same = whole.At(x + xx, y + yy) == part.At(xx, yy);
      if (!same) continue;
      for (int yy = 0; same && yy < part.height; ++yy)
        for (int xx = 0; same && xx < part.width; ++xx) same = whole.At(x + xx, y + yy) == part.At(xx, yy);
      if (same) return {x, y};
    }
  return {-1, -1};
}

class OnWeston : public testing::Test {
 protected:
  void SetUp() override {
    if (!e2e::XServerInstalled()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
    if (!e2e::WestonInstalled("x11")) GTEST_SKIP() << "weston or its x11 backend is not installed";
    std::string error;
    ASSERT_TRUE(e2e::StartXServer(server_, "1280x1024x24", error)) << error;
    ASSERT_TRUE(e2e::StartWeston(weston_, "x11", server_.display, 1024, 768, error)) << error;
    // The pointer starts in the middle of the X screen, on weston's output,
    // where weston draws it over a window it may place there: onto the
    // panel's far corner, where no window goes.
    std::string out;
    ASSERT_EQ(e2e::Xdotool(server_, "mousemove 1020 2", &out), 0) << out;
  }
  // weston's output on the X server.
  bool Output(Image& image) {
    e2e::XConnection x(server_.display);
    if (!x.display) return false;
    // Its window is the only one there of the output's size (it names
    // itself in _NET_WM_NAME only).
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window output = 0;
    if (XQueryTree(x.display, DefaultRootWindow(x.display), &root, &parent, &children, &count)) {
      for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(x.display, children[i], &a) && a.map_state == IsViewable && a.width == 1024 &&
            a.height == 768)
          output = children[i];
      }
      if (children) XFree(children);
    }
    return output && e2e::GrabWindow(x.display, output, image);
  }
  e2e::XServer server_;
  e2e::Weston weston_;
};

// A window appears on weston's output with the chart scaled by the rule
// (the screenshot at 640x480 for both charts), and nothing on standard
// error (no libdecor lines); a signal ends the run within 50 ms, at rest the
// run is not woken at all over 10 s.
TEST_F(OnWeston, TheWindowShowsTheChartAndEndsOnASignalAtOnce) {
  const struct {
    const char* program;
    int signal;
    bool idle;
  } cases[] = {{"gainplot", SIGTERM, true}, {"normchart", SIGINT, false}, {"gainplot", SIGHUP, false}};
  std::vector<double> ends;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    TempDir dir;
    LayOut(dir);
    std::vector<std::string> env = weston_.ClientEnv();
    env.push_back("GAINCHART_SCREENSHOT=" + dir.File("shot.png"));
    Background run(c.program, dir.path, {.env = QuietEnv(env)});
    ASSERT_GT(run.pid, 0);
    ASSERT_TRUE(run.WaitForFile(dir.File("shot.png")))
        << run.Err() << testsupport::ReadFile(weston_.runtime.File("weston.log"));
    Image shot;
    ASSERT_TRUE(testsupport::ReadPng(dir.File("shot.png"), shot));
    const Image want = ScaledByTheRule(shot, 640, 480);
    Image output;
    std::pair<int, int> at{-1, -1};
    EXPECT_TRUE(Within(30, [&] { return Output(output) && (at = Find(output, want)).first >= 0; }))
        << "the chart is not on weston's output; " << run.Err();
    if (c.idle) {
      long before = WakeUps(run.pid);
      for (int settle = 0; settle < 50; ++settle) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const long now = WakeUps(run.pid);
        if (now == before) break;
        before = now;
      }
      std::this_thread::sleep_for(std::chrono::seconds(10));
      EXPECT_EQ(WakeUps(run.pid) - before, 0) << "wake-ups over 10 s at rest";
    }
    const auto sent = Clock::now();
    ::kill(run.pid, c.signal);
    const int status = run.Wait();
    ends.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
    EXPECT_TRUE(Exited(status, 128 + c.signal)) << Describe(status) << "; " << run.Err();
    EXPECT_EQ(run.Err(), "");
    EXPECT_LT(ends.back(), 1000) << "ms from the signal to the end";
  }
  // The bound itself, on the fastest of the runs: a loaded machine may
  // delay one, not the way the wait ends.
  EXPECT_LT(*std::min_element(ends.begin(), ends.end()), 50) << "ms from the signal to the end";
}

// A window that cannot take a picture (on Wayland, SDL gives no surface
// when told not to use its texture for it) is not left unseen: it is
// closed, one line says why, and the run goes on headless.
TEST_F(OnWeston, AWindowWithoutAPictureIsToldAndTheRunGoesOn) {
  TempDir dir;
  LayOut(dir);
  testsupport::RunOptions options;
  options.env = weston_.ClientEnv();
  options.env.insert(options.env.end(),
                     {"SDL_FRAMEBUFFER_ACCELERATION=0", "-GAINCHART_DISPLAY", "ASAN_OPTIONS=detect_leaks=0",
                      "GAINCHART_SCREENSHOT=" + dir.File("shot.png")});
  options.stdin_null = true;
  const auto result = testsupport::RunProgram("gainplot", dir.path, options);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.err,
            "gainchart: no window: the window cannot show a picture: the display gave it no surface to draw in\n");
  EXPECT_TRUE(testsupport::FileExists(dir.File("shot.png")));
}

// weston's headless backend has no keyboard or mouse: SDL would crash
// starting there, so no window is tried; one line says why, and the chart
// is drawn headless as without a display (the same screenshot).
TEST(OnWestonHeadless, NoCrashTheLineAndTheChart) {
  if (!e2e::WestonInstalled("headless")) GTEST_SKIP() << "weston or its headless backend is not installed";
  e2e::Weston weston;
  std::string error;
  ASSERT_TRUE(e2e::StartWeston(weston, "headless", "", 1024, 768, error)) << error;
  for (const char* program : {"gainplot", "normchart"}) {
    for (const char* driver : {"SDL_VIDEODRIVER=wayland", "-SDL_VIDEODRIVER"}) {
      SCOPED_TRACE(std::string(program) + " " + driver);
      TempDir dir;
      LayOut(dir);
      testsupport::RunOptions options;
      options.env = weston.ClientEnv();
      options.env.insert(options.env.end(), {driver, "-GAINCHART_DISPLAY", "ASAN_OPTIONS=detect_leaks=0",
                                             "GAINCHART_SCREENSHOT=" + dir.File("shot.png")});
      options.stdin_null = true;
      const auto result = testsupport::RunProgram(program, dir.path, options);
      EXPECT_EQ(result.exit_code, 0) << result.err;
      EXPECT_EQ(result.err,
                "gainchart: no window: the Wayland compositor cannot show a window: it has no keyboard or mouse (no "
                "input seat)\n");
      testsupport::RunOptions headless;
      headless.env = {"GAINCHART_DISPLAY=headless", "GAINCHART_SCREENSHOT=" + dir.File("headless.png")};
      headless.stdin_null = true;
      EXPECT_EQ(testsupport::RunProgram(program, dir.path, headless).exit_code, 0);
      Image shot, plain;
      ASSERT_TRUE(testsupport::ReadPng(dir.File("shot.png"), shot));
      ASSERT_TRUE(testsupport::ReadPng(dir.File("headless.png"), plain));
      EXPECT_EQ(shot.rgb, plain.rgb);
    }
  }
}

}  // namespace
