// normchart run as a user runs it: in a folder with the kit's files, a key
// on its input, its exit code, its output and its screenshot.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "chartkit/raster.h"
#include "chartkit/start.h"
#include "normchart/normal_chart.h"
#include "tests/chartkit/kit2_support.h"
#include "tests/e2e/xserver.h"
#include "tests/support/support.h"

namespace {

using testsupport::Image;
using testsupport::RunOptions;
using testsupport::RunProgram;
using testsupport::TempDir;

constexpr std::uint32_t LightGreen = 0x55FF55;  // colour 10, the chart's ink
const std::string FatalLine = "Fatal Error: graphics hardware not found or not properly activated\r\n";

void KitFolder(const TempDir& dir) {
  for (const char* name : {"4x6.fon", "8x8.FON", "Error.msg"}) dir.CopyShare(name);
}

// The chart drawn in this process from `font`: what the screenshot must show.
std::vector<std::uint32_t> Golden(const std::vector<std::uint8_t>& font) {
  kit2test::PrepareStart(kit2test::KitFiles(font));
  normchart::DrawNormalChart();
  std::vector<std::uint32_t> rgb(640 * 200);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 640; ++x) rgb[y * 640 + x] = kit2test::Lit(x, y) ? LightGreen : 0;
  kit2test::StopKit();
  return rgb;
}

void ExpectScreenshot(const std::string& path, const std::vector<std::uint32_t>& golden) {
  Image image;
  std::string error;
  ASSERT_TRUE(testsupport::ReadPng(path, image, &error)) << error;
  ASSERT_EQ(image.width, 640);
  ASSERT_EQ(image.height, 200);
  int wrong = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 640; ++x)
      if (image.At(x, y) != golden[y * 640 + x] && ++wrong <= 5)
        ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << image.At(x, y);
  EXPECT_EQ(wrong, 0);
  if (wrong) testsupport::WritePng(std::string(testing::TempDir()) + "normchart-actual.png", image);
}

// normchart followed by cat on the same input: what cat prints is what
// normchart left unread.
RunOptions ThenCat(const std::vector<std::string>& env, const std::string& input) {
  RunOptions options;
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
  EXPECT_EQ(r.out, "\nleft: yz\n");
  EXPECT_EQ(r.err, "");
  ExpectScreenshot(dir.File("shot.png"), Golden(kit2test::BuiltFile("4x6.fon")));
}

TEST(Normchart, FindsTheFilesWhateverTheirCase) {
  TempDir dir;
  dir.CopyShare("4x6.fon", "4X6.FON");
  dir.CopyShare("8x8.FON", "8x8.fon");
  dir.CopyShare("Error.msg", "ERROR.MSG");
  RunOptions options;
  options.env = {"GAINCHART_SCREENSHOT=" + dir.File("shot.png")};
  options.stdin_data = " ";
  const auto r = RunProgram("normchart", dir.path, options);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "");
  ExpectScreenshot(dir.File("shot.png"), Golden(kit2test::BuiltFile("4x6.fon")));
}

TEST(Normchart, MissingKitFilesAreShownAndEnterGoesOn) {
  TempDir dir;
  dir.CopyShare("8x8.FON");
  const auto r = RunProgram("/bin/sh", dir.path,
                            ThenCat({"GAINCHART_SCREENSHOT=" + dir.File("shot.png")}, "a\r\x1b\rkz"));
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
  options.stdin_data = "\x03";
  const auto r = RunProgram("normchart", dir.path, options);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "Kestrel Error #0 in procedure #0\r\n(Error.MSG missing in InitGraphic).  Hit enter: ");
  EXPECT_FALSE(testsupport::FileExists(dir.File("shot.png"))) << "graphics never started";
}

TEST(Normchart, AShortFontEndsWithTheReadError) {
  TempDir dir;
  KitFolder(dir);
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
  options.env = {"GAINCHART_DISPLAY=window", "-DISPLAY", "-WAYLAND_DISPLAY",
                 "GAINCHART_SCREENSHOT=" + dir.File("shot.png")};
  options.stdin_data = "\r";
  const auto r = RunProgram("normchart", dir.path, options);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, FatalLine);
  EXPECT_FALSE(testsupport::FileExists(dir.File("shot.png")));
}

// normchart in the background, its input a terminal or a pipe.
struct Running {
  pid_t pid = -1;
  int input = -1;     // master side of the terminal, or the pipe
  int terminal = -1;  // slave side, kept to read its settings
  termios before{};   // the terminal's settings before the run

  Running(const std::string& dir, const std::vector<std::string>& env, bool on_terminal) {
    int child_in = -1;
    if (on_terminal) {
      if (::openpty(&input, &terminal, nullptr, nullptr, nullptr) != 0) return;
      // Taken before the child starts: it may be in raw mode by the time the test looks.
      if (::tcgetattr(terminal, &before) != 0) return;
      child_in = terminal;
    } else {
      int fds[2];
      if (::pipe(fds) != 0) return;
      child_in = fds[0];
      input = fds[1];
    }
    const std::string exe = testsupport::BinDir() + "/normchart";
    std::fflush(nullptr);
    pid = ::fork();
    if (pid == 0) {
      if (on_terminal) {
        ::setsid();
        ::ioctl(child_in, TIOCSCTTY, 0);
      }
      ::dup2(child_in, 0);
      const int out = ::open((dir + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = ::open((dir + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(out, 1);
      ::dup2(err, 2);
      if (::chdir(dir.c_str()) != 0) _exit(126);
      for (const std::string& e : env) {
        if (e[0] == '-')
          ::unsetenv(e.c_str() + 1);
        else
          ::putenv(const_cast<char*>(e.c_str()));
      }
      ::execl(exe.c_str(), exe.c_str(), nullptr);
      _exit(127);
    }
    if (!on_terminal) ::close(child_in);
  }
  ~Running() {
    if (pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0) {  // a test that stopped early
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    if (input >= 0) ::close(input);
    if (terminal >= 0) ::close(terminal);
  }

  // Polls `ready` until it holds; false if normchart ended first or took too long.
  // The bounds allow for a sanitizer build on a loaded machine.
  template <typename Ready>
  bool WaitUntil(Ready ready) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      if (ready()) return true;
      int status;
      if (::waitpid(pid, &status, WNOHANG) == pid) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  int Wait() const {
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      if (::waitpid(pid, &status, WNOHANG) == pid) return status;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return status;
  }
};

bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

TEST(Normchart, OnATerminalCtrlCAtThePromptRestoresIt) {
  TempDir dir;
  dir.CopyShare("8x8.FON");
  dir.CopyShare("4x6.fon");
  Running run(dir.path, {"GAINCHART_DISPLAY=headless"}, true);
  ASSERT_GT(run.pid, 0);
  // The prompt waits in raw mode: Ctrl-C is a key, not a signal.
  ASSERT_TRUE(run.WaitUntil([&] {
    termios now{};
    return ::tcgetattr(run.terminal, &now) == 0 && !(now.c_lflag & ICANON) &&
           testsupport::ReadFile(dir.File("stdout")).find("Hit enter: ") != std::string::npos;
  }));
  ASSERT_EQ(::write(run.input, "\x03", 1), 1);
  const int status = run.Wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  termios after{};
  ASSERT_EQ(::tcgetattr(run.terminal, &after), 0);
  EXPECT_TRUE(SameSettings(run.before, after));
}

TEST(Normchart, OnATerminalTheKeyEndsItAndTheTerminalIsRestored) {
  TempDir dir;
  KitFolder(dir);
  Running run(dir.path, {"GAINCHART_DISPLAY=headless", "GAINCHART_SCREENSHOT=" + dir.File("shot.png")}, true);
  ASSERT_GT(run.pid, 0);
  ASSERT_TRUE(run.WaitUntil([&] { return testsupport::FileExists(dir.File("shot.png")); }));
  ASSERT_EQ(::write(run.input, " ", 1), 1);
  const int status = run.Wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  termios after{};
  ASSERT_EQ(::tcgetattr(run.terminal, &after), 0);
  EXPECT_TRUE(SameSettings(run.before, after));
}

// A virtual X server of the test's own, for the run in a real window.
class NormchartWindow : public testing::Test {
 protected:
  void SetUp() override {
    if (!e2e::XServerInstalled()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
    std::string error;
    ASSERT_TRUE(e2e::StartXServer(server_, "1280x1024x24", error)) << error;
    display_ = server_.display;
  }
  e2e::XServer server_;
  std::string display_;
};

TEST_F(NormchartWindow, AKeyInTheWindowEndsTheChart) {
  TempDir dir;
  KitFolder(dir);
  // SDL and X keep memory to the end of the process; that is no leak of ours.
  Running run(dir.path,
              {"DISPLAY=" + display_, "-WAYLAND_DISPLAY", "GAINCHART_DISPLAY=window",
               "GAINCHART_SCREENSHOT=" + dir.File("shot.png"), "ASAN_OPTIONS=detect_leaks=0"},
              false);
  ASSERT_GT(run.pid, 0);
  ASSERT_TRUE(run.WaitUntil([&] { return testsupport::FileExists(dir.File("shot.png")); }))
      << testsupport::ReadFile(dir.File("stderr"));
  const std::string maps = testsupport::ReadFile("/proc/" + std::to_string(run.pid) + "/maps");
  EXPECT_NE(maps.find("libSDL2"), std::string::npos) << "the window is open";
  // Keys go to the focused window: only once it has the focus is the key typed.
  std::string error, said;
  ASSERT_TRUE(e2e::WaitForWindow(server_, "normchart", true, error)) << error;
  ASSERT_EQ(e2e::Xdotool(server_, "key space", &said), 0) << said;
  const int status = run.Wait();
  ASSERT_TRUE(WIFEXITED(status)) << testsupport::ReadFile(dir.File("stderr"));
  EXPECT_EQ(WEXITSTATUS(status), 0) << testsupport::ReadFile(dir.File("stderr"));
  ExpectScreenshot(dir.File("shot.png"), Golden(kit2test::BuiltFile("4x6.fon")));
}

}  // namespace
