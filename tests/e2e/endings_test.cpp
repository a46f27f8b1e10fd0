// SPDX-License-Identifier: GPL-2.0-or-later
// How the programs end when the world around them breaks: a signal during
// each key wait and during the kit's error prompt on a terminal, standard
// output that cannot be written, many runs at once, and a screenshot path
// that cannot be written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/runtime/real6.h"
#include "tests/support/support.h"

namespace {

using testsupport::Image;
using testsupport::TempDir;

constexpr int RecordSize = 274;

void GainplotFolder(const TempDir& dir) {
  for (const char* name : {"EGAVGA.BGI", "SANS.CHR", "GOTH.CHR"}) dir.CopyShare(name);
  dir.Write("gbw.cfg", "gbw settings\r\n9\r\n120\r\n280\r\n");
  std::string diary(281 * RecordSize, '\0');
  for (int d = 1; d <= 280; ++d) {
    platform::Real6 r{};
    platform::DoubleToReal6(120 + d / 10.0, r);
    diary.replace(static_cast<std::size_t>(d) * RecordSize, 6, std::string(r.begin(), r.end()));
  }
  dir.Write("evday.dat", diary);
}

void KitFolder(const TempDir& dir) {
  for (const char* name : {"4x6.fon", "8x8.FON", "Error.msg"}) dir.CopyShare(name);
}

// A gain that cannot be scaled: the run ends with a line on standard output.
void OverflowFolder(const TempDir& dir) {
  GainplotFolder(dir);
  std::string diary = testsupport::ReadFile(dir.File("evday.dat"));
  diary.replace(140 * RecordSize, 6, std::string("\xff\x00\x00\x00\x00\x00", 6));
  dir.Write("evday.dat", diary);
}

std::vector<char*> Environment(std::vector<std::string>& storage) {
  std::vector<char*> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.rfind("GAINCHART_", 0) == 0 || entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0)
      continue;
    env.push_back(*e);
  }
  for (std::string& s : storage) env.push_back(s.data());
  env.push_back(nullptr);
  return env;
}

// Waits for `pid` up to `seconds`; kills it after that. The wait status,
// or -1 when it had to be killed.
int WaitFor(pid_t pid, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return -1;
}

// ------------------------------------------------ signals on a terminal

// A program on a pseudo-terminal of its own: standard input, output and
// error are the terminal, which is its controlling terminal.
struct OnTerminal {
  pid_t pid = -1;
  int master = -1;
  int slave = -1;    // kept open to read the terminal's settings
  termios before{};  // the settings before the program started
  std::string output;

  OnTerminal(const std::string& program, const std::string& dir, std::vector<std::string> env) {
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0 || ::tcgetattr(slave, &before) != 0) return;
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    const std::string exe = testsupport::BinDir() + "/" + program;
    std::vector<char*> envp = Environment(env);
    std::fflush(nullptr);
    pid = ::fork();
    if (pid == 0) {
      ::setsid();
      ::ioctl(slave, TIOCSCTTY, 0);
      for (int fd = 0; fd < 3; ++fd) ::dup2(slave, fd);
      ::close(master);
      if (::chdir(dir.c_str()) != 0) _exit(126);
      char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
      ::execve(exe.c_str(), argv, envp.data());
      _exit(127);
    }
  }
  ~OnTerminal() {
    if (pid > 0) WaitFor(pid, 0);
    if (master >= 0) ::close(master);
    if (slave >= 0) ::close(slave);
  }

  void Drain() {
    char buffer[4096];
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
      output.append(buffer, static_cast<std::size_t>(n));
  }
  bool Raw() const {
    termios now{};
    return ::tcgetattr(slave, &now) == 0 && !(now.c_lflag & ICANON);
  }
  // Polls until `ready` holds; false if the program ended first or never got there.
  template <typename Ready>
  bool WaitUntil(Ready ready) {
    for (int i = 0; i < 2000; ++i) {
      Drain();
      if (ready()) return true;
      int status;
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  int Wait() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      Drain();
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        Drain();
        return status;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
  }
};

bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// The colours and the cursor the output leaves: after the last colour set
// comes a reset, and a hidden cursor is shown again.
void ExpectColoursAndCursorRestored(const std::string& out) {
  const std::size_t reset = out.rfind("\x1b[0m");
  for (std::size_t at = out.find("\x1b[4"); at != std::string::npos; at = out.find("\x1b[4", at + 1)) {
    if (at + 4 < out.size() && out[at + 4] == 'm') {
      EXPECT_TRUE(reset != std::string::npos && reset > at) << "colour set at " << at;
    }
  }
  const std::size_t hidden = out.rfind("\x1b[?25l");
  if (hidden != std::string::npos) {
    EXPECT_NE(out.rfind("\x1b[?25h"), std::string::npos);
    EXPECT_GT(out.rfind("\x1b[?25h"), hidden);
  }
}

struct WaitPoint {
  const char* name;
  const char* program;
  void (*make)(const TempDir&);
  bool prompt;  // the kit's error prompt (else the key wait of the chart)
};

void NoErrorMessages(const TempDir& dir) {
  KitFolder(dir);
  ::unlink(dir.File("Error.msg").c_str());
}

const WaitPoint WaitPoints[] = {
    {"GainplotKeyWait", "gainplot", GainplotFolder, false},
    {"NormchartKeyWait", "normchart", KitFolder, false},
    {"NormchartErrorPrompt", "normchart", NoErrorMessages, true},
};

struct SignalCase {
  WaitPoint where;
  int signal;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.where.name << " " << strsignal(c.signal); }

class SignalDuringWait : public testing::TestWithParam<SignalCase> {};

TEST_P(SignalDuringWait, EndsInterruptedWithTheTerminalAsBefore) {
  const SignalCase& c = GetParam();
  TempDir dir;
  c.where.make(dir);
  OnTerminal run(c.where.program, dir.path,
                 {"GAINCHART_DISPLAY=headless", "GAINCHART_SCREENSHOT=" + dir.File("shot.png")});
  ASSERT_GT(run.pid, 0);
  // In the wait: the terminal is raw, and the screenshot or the prompt is out.
  ASSERT_TRUE(run.WaitUntil([&] {
    if (!run.Raw()) return false;
    if (c.where.prompt) return run.output.find("Hit enter: ") != std::string::npos;
    return testsupport::FileExists(dir.File("shot.png"));
  })) << run.output;
  ASSERT_EQ(::kill(run.pid, c.signal), 0);
  const int status = run.Wait();
  ASSERT_NE(status, -1) << "still running after the signal";
  ASSERT_TRUE(WIFEXITED(status)) << "died of signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 128 + c.signal);
  termios after{};
  ASSERT_EQ(::tcgetattr(run.slave, &after), 0);
  EXPECT_TRUE(SameSettings(run.before, after));
  ExpectColoursAndCursorRestored(run.output);
  EXPECT_EQ(run.output.find("Sanitizer"), std::string::npos) << run.output;
}

std::vector<SignalCase> SignalCases() {
  std::vector<SignalCase> cases;
  for (const WaitPoint& w : WaitPoints)
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) cases.push_back({w, sig});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Each, SignalDuringWait, testing::ValuesIn(SignalCases()),
                         [](const testing::TestParamInfo<SignalCase>& info) {
                           return std::string(info.param.where.name) + "_" + sigabbrev_np(info.param.signal);
                         });

// A whole run on the terminal that ends by its key leaves the colours and
// the cursor as they were too (normchart sets a background colour at its end).
TEST(OnATerminal, NormchartsOwnColoursAreResetAtTheEnd) {
  TempDir dir;
  KitFolder(dir);
  OnTerminal run("normchart", dir.path, {"GAINCHART_DISPLAY=headless", "GAINCHART_SCREENSHOT=" + dir.File("shot.png")});
  ASSERT_GT(run.pid, 0);
  ASSERT_TRUE(run.WaitUntil([&] { return run.Raw() && testsupport::FileExists(dir.File("shot.png")); }));
  ASSERT_EQ(::write(run.master, " ", 1), 1);
  const int status = run.Wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ExpectColoursAndCursorRestored(run.output);
}

// A damaged file found after the terminal went raw (a short "8x8.FON" read
// after the prompt for a missing "Error.msg") ends the run with the read
// error, and the terminal is put back all the same.
TEST(OnATerminal, ARunTimeErrorAfterThePromptRestoresIt) {
  TempDir dir;
  NoErrorMessages(dir);
  dir.Write("8x8.FON", std::string(2047, '\0'));
  OnTerminal run("normchart", dir.path, {"GAINCHART_DISPLAY=headless"});
  ASSERT_GT(run.pid, 0);
  ASSERT_TRUE(run.WaitUntil([&] { return run.Raw() && run.output.find("Hit enter: ") != std::string::npos; }));
  ASSERT_EQ(::write(run.master, "\r", 1), 1);
  const int status = run.Wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 100);
  EXPECT_NE(run.output.find("Runtime error 100 at 0002:0001."), std::string::npos) << run.output;
  termios after{};
  ASSERT_EQ(::tcgetattr(run.slave, &after), 0);
  EXPECT_TRUE(SameSettings(run.before, after));
  ExpectColoursAndCursorRestored(run.output);
}

// ------------------------------------------------------ broken outputs

enum Broken { Closed, DevFull, ReaderGone };
const char* const BrokenNames[] = {"Closed", "DevFull", "ReaderGone"};

struct Finished {
  int status = -1;
  std::string err;
};

// Runs `program` in `dir` with standard input at its end, standard output
// broken as given, standard error to a file.
Finished RunWithBrokenOutput(const std::string& program, const TempDir& dir, Broken broken,
                             std::vector<std::string> env) {
  int pipe_fds[2] = {-1, -1};
  if (broken == ReaderGone) {
    if (::pipe(pipe_fds) != 0) std::abort();
    ::close(pipe_fds[0]);  // nobody will ever read
  }
  const std::string exe = testsupport::BinDir() + "/" + program;
  const std::string err_path = dir.File("stderr.txt");
  env.push_back("GAINCHART_DISPLAY=headless");
  std::vector<char*> envp = Environment(env);
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.path.c_str()) != 0) _exit(126);
    const int in = ::open("/dev/null", O_RDONLY);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(in, 0);
    ::dup2(err, 2);
    if (broken == Closed) ::close(1);
    if (broken == DevFull) ::dup2(::open("/dev/full", O_WRONLY), 1);
    if (broken == ReaderGone) ::dup2(pipe_fds[1], 1);
    // The pipe's writer must not inherit an ignored SIGPIPE from the test.
    ::signal(SIGPIPE, SIG_DFL);
    char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
    ::execve(exe.c_str(), argv, envp.data());
    _exit(127);
  }
  if (pipe_fds[1] >= 0) ::close(pipe_fds[1]);
  Finished f;
  f.status = WaitFor(pid, 10);
  f.err = testsupport::ReadFile(err_path);
  return f;
}

struct OutputCase {
  const char* name;
  const char* program;
  void (*make)(const TempDir&);
  std::vector<std::string> env;
  int exit_code;  // as with a working standard output
};

class BrokenOutput : public testing::TestWithParam<std::tuple<OutputCase, Broken>> {};

void PrintTo(const std::tuple<OutputCase, Broken>& c, std::ostream* os) {
  *os << std::get<0>(c).name << " " << BrokenNames[std::get<1>(c)];
}

TEST_P(BrokenOutput, NoCrashNoHangTheUsualExitCode) {
  const auto& [c, broken] = GetParam();
  TempDir dir;
  c.make(dir);
  const Finished f = RunWithBrokenOutput(c.program, dir, broken, c.env);
  ASSERT_NE(f.status, -1) << "still running after 10 s";
  ASSERT_TRUE(WIFEXITED(f.status)) << "died of signal " << WTERMSIG(f.status);
  EXPECT_EQ(WEXITSTATUS(f.status), c.exit_code) << f.err;
  EXPECT_EQ(f.err.find("Sanitizer"), std::string::npos) << f.err;
  EXPECT_EQ(f.err.find("runtime error:"), std::string::npos) << f.err;
}

const OutputCase OutputCases[] = {
    {"GainplotChart", "gainplot", GainplotFolder, {}, 0},
    {"GainplotRunTimeErrorLine", "gainplot", OverflowFolder, {}, 205},
    {"NormchartChart", "normchart", KitFolder, {}, 0},
    {"NormchartErrorPrompt", "normchart", NoErrorMessages, {}, 0},
    {"NormchartNoDisplayMessage", "normchart", KitFolder, {"GAINCHART_DISPLAY=window"}, 1},
    {"NormchartShortFontLine",
     "normchart",
     [](const TempDir& dir) {
       KitFolder(dir);
       dir.Write("8x8.FON", std::string(100, '\0'));
     },
     {},
     100},
};

INSTANTIATE_TEST_SUITE_P(Each, BrokenOutput,
                         testing::Combine(testing::ValuesIn(OutputCases), testing::Values(Closed, DevFull, ReaderGone)),
                         [](const testing::TestParamInfo<std::tuple<OutputCase, Broken>>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  BrokenNames[std::get<1>(info.param)];
                         });

// ------------------------------------------------------ many at once

void ExpectSameScreenshots(const std::string& program, void (*make)(const TempDir&)) {
  constexpr int Runs = 50;
  std::vector<std::unique_ptr<TempDir>> dirs;
  std::vector<pid_t> pids;
  const std::string exe = testsupport::BinDir() + "/" + program;
  for (int i = 0; i < Runs; ++i) {
    dirs.push_back(std::make_unique<TempDir>());
    make(*dirs.back());
  }
  std::fflush(nullptr);
  for (int i = 0; i < Runs; ++i) {
    std::vector<std::string> env = {"GAINCHART_DISPLAY=headless", "GAINCHART_SCREENSHOT=" + dirs[i]->File("shot.png")};
    std::vector<char*> envp = Environment(env);
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (::chdir(dirs[i]->path.c_str()) != 0) _exit(126);
      const int null = ::open("/dev/null", O_RDWR);
      for (int fd = 0; fd < 3; ++fd) ::dup2(null, fd);
      char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
      ::execve(exe.c_str(), argv, envp.data());
      _exit(127);
    }
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    const int status = WaitFor(pid, 60);
    ASSERT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  Image first;
  ASSERT_TRUE(testsupport::ReadPng(dirs[0]->File("shot.png"), first));
  for (int i = 1; i < Runs; ++i) {
    Image image;
    ASSERT_TRUE(testsupport::ReadPng(dirs[i]->File("shot.png"), image)) << "run " << i;
    ASSERT_EQ(image.width, first.width);
    ASSERT_EQ(image.height, first.height);
    EXPECT_TRUE(image.rgb == first.rgb) << "run " << i << " differs";
  }
}

TEST(ManyAtOnce, FiftyGainplotRunsGiveFiftyIdenticalScreenshots) { ExpectSameScreenshots("gainplot", GainplotFolder); }

TEST(ManyAtOnce, FiftyNormchartRunsGiveFiftyIdenticalScreenshots) { ExpectSameScreenshots("normchart", KitFolder); }

// ------------------------------------------------ unwritable screenshots

// What is left in a folder, but the files the test put there.
std::vector<std::string> Leftovers(const TempDir& dir, const std::vector<std::string>& known) {
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
    const std::string name = entry.path().filename().string();
    if (std::find(known.begin(), known.end(), name) == known.end()) left.push_back(name);
  }
  return left;
}

// Runs both programs with their screenshot going to `path` (made by `make`
// in the run's folder): one line on standard error names it, the run ends
// as usual, and nothing is left behind.
void ExpectUnwritable(const std::string& what, std::string (*make)(const TempDir& dir),
                      void (*check)(const std::string& path)) {
  for (const char* program : {"gainplot", "normchart"}) {
    TempDir dir;
    if (std::string(program) == "gainplot") GainplotFolder(dir);
    else KitFolder(dir);
    const std::string path = make(dir);
    std::vector<std::string> known;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path))
      known.push_back(entry.path().filename().string());
    testsupport::RunOptions options;
    options.env = {"GAINCHART_DISPLAY=headless", "GAINCHART_SCREENSHOT=" + path};
    options.stdin_null = true;
    const auto r = testsupport::RunProgram(program, dir.path, options);
    const std::string about = std::string(program) + ", " + what + ": " + r.err;
    EXPECT_EQ(r.exit_code, 0) << about;
    EXPECT_NE(r.err.find(path), std::string::npos) << about;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << about;
    const auto left = Leftovers(dir, known);
    EXPECT_TRUE(left.empty()) << about << " left " << left.front();
    if (check) check(path);
  }
}

TEST(UnwritableScreenshot, InAMissingFolder) {
  ExpectUnwritable(
      "missing folder", [](const TempDir& dir) { return dir.File("no/such/folder/shot.png"); }, nullptr);
}

TEST(UnwritableScreenshot, AtAFolder) {
  ExpectUnwritable(
      "a folder",
      [](const TempDir& dir) {
        ::mkdir(dir.File("shots").c_str(), 0755);
        return dir.File("shots");
      },
      [](const std::string& path) {
        EXPECT_TRUE(std::filesystem::is_directory(path));
        EXPECT_TRUE(std::filesystem::is_empty(path));
      });
}

// A device like /dev/full, made in the folder: a run that wrongly renamed
// its file over the path replaces this node, not the system's.
TEST(UnwritableScreenshot, AtADeviceThatIsAlwaysFull) {
  TempDir probe;
  if (::mknod(probe.File("full").c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
    GTEST_SKIP() << "making a device node needs root";
  ExpectUnwritable(
      "a device",
      [](const TempDir& dir) {
        const std::string path = dir.File("full");
        if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) std::abort();
        return path;
      },
      [](const std::string& path) {
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device was replaced";
      });
}

}  // namespace
