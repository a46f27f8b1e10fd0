// SPDX-License-Identifier: GPL-2.0-or-later
// The display demo in a terminal: a pseudo-terminal plays the terminal,
// answering the device-attributes question as told, and keeps everything
// the demo writes; the sixel pictures in it are decoded with libsixel.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sixel/sixel.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "tests/e2e/demo_pattern.h"
#include "tests/support/strokes_model.h"
#include "tests/support/support.h"

namespace {

using testsupport::Image;
using testsupport::TempDir;

const std::string Demo = "gainchart-display-demo";
const std::string Query = "\x1b[c";
const char NoGraphics[] = "gainchart: no graphics in this terminal";
const std::string Leave = "\x1b[0m\x1b[?25h\x1b[?1049l";  // colours, cursor, main screen

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Bytes as text, for failure messages.
std::string Printable(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes)
    out += c >= 32 && c < 127 ? std::string(1, static_cast<char>(c)) : "\\x" + std::to_string(c);
  return out;
}

using e2e::PatternRgb;

// Sixel colours are given in percent: two colours agree when each channel
// names the same percentage.
bool SameInSixel(std::uint32_t a, std::uint32_t b) {
  for (int shift : {16, 8, 0}) {
    const int ca = static_cast<int>(a >> shift & 255), cb = static_cast<int>(b >> shift & 255);
    if ((ca * 100 + 127) / 255 != (cb * 100 + 127) / 255) return false;
  }
  return true;
}

// The last complete sixel picture in `bytes`, decoded.
bool DecodeLastPicture(const std::string& bytes, Image& image, std::string& error) {
  const std::size_t start = bytes.rfind("\x1bP");
  const std::size_t end = start == std::string::npos ? start : bytes.find("\x1b\\", start);
  if (end == std::string::npos) {
    error = "no sixel picture was written";
    return false;
  }
  std::string picture = bytes.substr(start, end + 2 - start);
  unsigned char* pixels = nullptr;
  unsigned char* palette = nullptr;
  int colours = 0;
  sixel_allocator_t* allocator = nullptr;
  sixel_allocator_new(&allocator, nullptr, nullptr, nullptr, nullptr);
  const SIXELSTATUS status =
      sixel_decode_raw(reinterpret_cast<unsigned char*>(picture.data()), static_cast<int>(picture.size()), &pixels,
                       &image.width, &image.height, &palette, &colours, allocator);
  const bool ok = SIXEL_SUCCEEDED(status) && pixels && palette;
  if (ok) {
    image.rgb.resize(static_cast<std::size_t>(image.width) * image.height);
    for (std::size_t i = 0; i < image.rgb.size(); ++i) {
      const unsigned char* p = palette + 3 * pixels[i];
      image.rgb[i] = static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
    }
  } else {
    error = sixel_helper_format_error(status);
  }
  sixel_allocator_free(allocator, pixels);
  sixel_allocator_free(allocator, palette);
  sixel_allocator_unref(allocator);
  return ok;
}

// What the terminal shows for a screen of width x height: the pattern, rows
// repeated to make tall pixels square (shown_height rows), and reduced
// keeping every stroke where the picture is smaller than the screen.
// For a picture fitted smaller than the screen: `width` is the picture's,
// `screen_width` the screen's.
void ExpectShown(const Image& image, int width, int height, int colours, int shown_height, int screen_width = 0) {
  const int shown_width = width;
  if (screen_width == 0) screen_width = width;
  ASSERT_EQ(image.width, shown_width);
  ASSERT_EQ(image.height, shown_height);
  Image screen;
  screen.width = screen_width;
  screen.height = height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < screen_width; ++x) screen.rgb.push_back(PatternRgb(x, y, screen_width, height, colours));
  const Image want = testsupport::KeepStrokesModel(screen, shown_width, shown_height);
  int wrong = 0;
  for (int y = 0; y < shown_height; ++y)
    for (int x = 0; x < shown_width; ++x)
      if (!SameInSixel(image.At(x, y), want.At(x, y)) && ++wrong <= 5)
        ADD_FAILURE() << "terminal pixel " << x << "," << y << ": " << std::hex << image.At(x, y) << " not "
                      << want.At(x, y);
  EXPECT_EQ(wrong, 0);
}

void ExpectScreenshot(const std::string& path, int width, int height, int colours) {
  Image image;
  std::string error;
  ASSERT_TRUE(testsupport::ReadPng(path, image, &error)) << error;
  ASSERT_EQ(image.width, width);
  ASSERT_EQ(image.height, height);
  int wrong = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (image.At(x, y) != PatternRgb(x, y, width, height, colours) && ++wrong <= 5)
        ADD_FAILURE() << "screenshot pixel " << x << "," << y;
  EXPECT_EQ(wrong, 0);
}

enum class Answer { Sixel, NoSixel, Never };

// How the pseudo-terminal answers: which answer, how late, with which keys
// typed just before and just after it (in the same burst), and whether it
// tells its size in characters and pixels (80x24 of 6x13 cells, through the
// text-area question, the size itself giving 0 pixels).
struct Terminal {
  Answer answer = Answer::Never;
  int delay_ms = 0;
  std::string before, after;
  bool tells_area = false;
  std::string graphics;  // the answer to the largest-picture question, if any
  // In place of the attributes answer: pieces, each this many ms after the question.
  std::vector<std::pair<int, std::string>> pieces;
  Terminal(Answer a = Answer::Never) : answer(a) {}  // NOLINT: an answer alone is a terminal
  Terminal(Answer a, int delay, std::string keys_before, std::string keys_after, bool area)
      : answer(a), delay_ms(delay), before(std::move(keys_before)), after(std::move(keys_after)), tells_area(area) {}
};

// The demo with a pseudo-terminal as its standard input and output (and
// controlling terminal); standard error goes to a file.
std::vector<std::string> Unsettled(const std::vector<std::string>& env) {
  std::vector<std::string> all = {"-DISPLAY",        "-WAYLAND_DISPLAY", "-GAINCHART_DISPLAY", "-GAINCHART_SCREENSHOT",
                                  "-SSH_CONNECTION", "-SSH_TTY"};
  all.insert(all.end(), env.begin(), env.end());
  return all;
}

class OnTerminal {
 public:
  OnTerminal(const TempDir& dir, const std::vector<std::string>& args, const std::vector<std::string>& env,
             Terminal terminal, const std::string& program = Demo)
      : terminal_(std::move(terminal)),
        run_(program, dir.path,
             {.args = args, .env = Unsettled(env), .on_terminal = true, .output_on_terminal = true}) {
    if (run_.pid > 0) reader_ = std::thread([this] { Read(); });
  }
  ~OnTerminal() {
    done_ = true;
    if (reader_.joinable()) reader_.join();
  }

  bool Started() const { return run_.pid > 0; }
  std::string Output() {
    std::lock_guard<std::mutex> lock(mutex_);
    return output_;
  }
  // Waits until the output holds `text`; false if the demo ended first
  // without writing it, or took too long.
  bool WaitForOutput(const std::string& text) {
    const auto written = [&] { return Output().find(text) != std::string::npos; };
    return run_.WaitUntil(written) || (run_.Ended() && written());
  }
  // Waits until a whole picture follows output position `from`.
  bool WaitForPictureAfter(std::size_t from) {
    const auto drawn = [&] {
      const std::string out = Output();
      const std::size_t start = out.find("\x1bP", from);
      return start != std::string::npos && out.find("\x1b\\", start) != std::string::npos;
    };
    return run_.WaitUntil(drawn);
  }
  // Waits for the screenshot: the demo has reached its key wait.
  void WaitForKeyWait(const std::string& shot) { (void)run_.WaitForFile(shot); }
  void Type(const std::string& keys) {
    ASSERT_EQ(::write(run_.input, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  void Signal(int sig) { ::kill(run_.pid, sig); }
  int Wait() {
    const int status = run_.Wait();
    // The last bytes reach the reader: none left in the terminal, then one
    // more round of its loop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int left = 1; std::chrono::steady_clock::now() < deadline;) {
      if (::ioctl(run_.input, FIONREAD, &left) != 0 || left == 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return status;
  }
  bool SettingsAsBefore() const {
    termios now{};
    return ::tcgetattr(run_.terminal, &now) == 0 && testsupport::SameTerminalSettings(now, run_.before);
  }
  std::string Maps() const { return run_.Maps(); }
  std::string Err() const { return run_.Err(); }
  pid_t Pid() const { return run_.pid; }
  void Resize(unsigned short columns, unsigned short rows, unsigned short x_pixels, unsigned short y_pixels) {
    winsize size{rows, columns, x_pixels, y_pixels};
    ::ioctl(run_.input, TIOCSWINSZ, &size);
  }
  // Waits until the terminal has sent `count` answers.
  bool WaitForAnswers(int count) {
    return run_.WaitUntil([&] { return answered_ >= count; });
  }
  // What is left in the terminal's input once the run has ended: what a
  // shell would read next.
  std::string LeftInInput() {
    const int flags = ::fcntl(run_.terminal, F_GETFL);
    ::fcntl(run_.terminal, F_SETFL, flags | O_NONBLOCK);
    std::string left;
    char buffer[256];
    for (ssize_t n; (n = ::read(run_.terminal, buffer, sizeof buffer)) > 0;)
      left.append(buffer, static_cast<std::size_t>(n));
    ::fcntl(run_.terminal, F_SETFL, flags);
    return left;
  }

 private:
  // Keeps all output; answers each question as the terminal is told to.
  void Read() {
    std::size_t asked = 0, asked_area = 0, asked_graphics = 0;
    std::vector<std::pair<std::chrono::steady_clock::time_point, std::string>> due;
    while (!done_) {
      pollfd p{run_.input, POLLIN, 0};
      const int ready = ::poll(&p, 1, 5);
      for (auto it = due.begin(); it != due.end();) {
        if (std::chrono::steady_clock::now() < it->first) {
          ++it;
          continue;
        }
        (void)!::write(run_.input, it->second.data(), it->second.size());
        it = due.erase(it);
        ++answered_;
      }
      if (ready <= 0) continue;
      char buffer[65536];
      const ssize_t n = ::read(run_.input, buffer, sizeof buffer);
      if (n <= 0) continue;
      std::lock_guard<std::mutex> lock(mutex_);
      output_.append(buffer, static_cast<std::size_t>(n));
      const auto when = std::chrono::steady_clock::now() + std::chrono::milliseconds(terminal_.delay_ms);
      if (terminal_.tells_area) {
        for (std::size_t at; (at = output_.find("\x1b[14t", asked_area)) != std::string::npos; asked_area = at + 5) {
          winsize size{24, 80, 0, 0};
          ::ioctl(run_.input, TIOCSWINSZ, &size);
          due.emplace_back(when, "\x1b[4;316;484t");
        }
      }
      if (!terminal_.graphics.empty()) {
        for (std::size_t at; (at = output_.find("\x1b[?2;1;0S", asked_graphics)) != std::string::npos;
             asked_graphics = at + 1)
          due.emplace_back(when, terminal_.graphics);
      }
      for (std::size_t at; (at = output_.find(Query, asked)) != std::string::npos; asked = at + Query.size()) {
        const Answer a = terminal_.answer;
        const char* reply = a == Answer::Sixel ? "\x1b[?62;4;22c" : a == Answer::NoSixel ? "\x1b[?62;22c" : "";
        if (terminal_.pieces.empty()) due.emplace_back(when, terminal_.before + reply + terminal_.after);
        for (const auto& [ms, piece] : terminal_.pieces)
          due.emplace_back(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms), piece);
      }
    }
  }

  Terminal terminal_;
  std::atomic<int> answered_{0};
  testsupport::Background run_;
  std::atomic<bool> done_{false};
  std::atomic<bool> paused_{false};
  std::mutex mutex_;
  std::string output_;
  std::thread reader_;
};

std::string Picture(const std::string& output) {
  const std::size_t start = output.rfind("\x1bP");
  return start == std::string::npos ? "" : output.substr(start);
}

// Each kind of screen, forced into the terminal: the picture shown, the
// screenshot beside it, the key, and the terminal given back.
TEST(SixelDemo, TheTerminalShowsEachKindOfScreen) {
  const struct {
    const char* mode;
    int width, height, colours, shown_height;
  } cases[] = {{"640x480", 640, 480, 16, 480}, {"640x200", 640, 200, 2, 480}, {"1024x768", 1024, 768, 256, 768}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    TempDir dir;
    OnTerminal demo(dir, {c.mode}, {"GAINCHART_DISPLAY=terminal", "GAINCHART_SCREENSHOT=" + dir.File("shot.png")},
                    Answer::Never);
    ASSERT_TRUE(demo.Started());
    ASSERT_TRUE(demo.WaitForOutput("display: terminal")) << demo.Output().substr(0, 200) << demo.Err();
    ASSERT_TRUE(testsupport::FileExists(dir.File("shot.png")) || demo.WaitForOutput("\x1b\\"));
    EXPECT_NE(demo.Maps().find("libsixel"), std::string::npos);
    demo.Type("k");
    const int status = demo.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << demo.Err();
    const std::string output = demo.Output();
    EXPECT_EQ(output.find(Query), std::string::npos) << "a forced terminal is not asked";
    EXPECT_NE(Picture(output).find(Leave), std::string::npos);
    EXPECT_NE(output.find("key 107"), std::string::npos);
    EXPECT_TRUE(demo.SettingsAsBefore());
    Image shown;
    std::string error;
    ASSERT_TRUE(DecodeLastPicture(output, shown, error)) << error;
    ExpectShown(shown, c.width, c.height, c.colours, c.shown_height);
    ExpectScreenshot(dir.File("shot.png"), c.width, c.height, c.colours);
    EXPECT_EQ(demo.Err(), "");
  }
}

// However the run ends, the terminal gets its screen, cursor, colours and
// settings back.
TEST(SixelDemo, TheTerminalIsGivenBackHoweverTheRunEnds) {
  const struct {
    const char* name;
    int signal;
    const char* keys;
    int exit_code;
  } cases[] = {{"SIGINT", SIGINT, "", 128 + SIGINT},
               {"SIGTERM", SIGTERM, "", 128 + SIGTERM},
               {"SIGHUP", SIGHUP, "", 128 + SIGHUP},
               {"SIGQUIT", SIGQUIT, "", 128 + SIGQUIT},
               {"SIGUSR1", SIGUSR1, "", 128 + SIGUSR1},
               {"SIGUSR2", SIGUSR2, "", 128 + SIGUSR2},
               {"SIGALRM", SIGALRM, "", 128 + SIGALRM},
               {"SIGXCPU", SIGXCPU, "", 128 + SIGXCPU},
               {"SIGXFSZ", SIGXFSZ, "", 128 + SIGXFSZ},
               {"SIGVTALRM", SIGVTALRM, "", 128 + SIGVTALRM},
               {"SIGPROF", SIGPROF, "", 128 + SIGPROF},
               {"Ctrl-C is a key", 0, "\x03", 0},
               {"Enter", 0, "\r", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    OnTerminal demo(dir, {}, {"GAINCHART_DISPLAY=terminal", "GAINCHART_SCREENSHOT=" + dir.File("shot.png")},
                    Answer::Never);
    ASSERT_TRUE(demo.Started());
    ASSERT_TRUE(demo.WaitForOutput("display: terminal")) << demo.Err();
    demo.WaitForKeyWait(dir.File("shot.png"));
    if (c.signal) demo.Signal(c.signal);
    else demo.Type(c.keys);
    const int status = demo.Wait();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), c.exit_code);
    EXPECT_NE(Picture(demo.Output()).find(Leave), std::string::npos);
    EXPECT_TRUE(demo.SettingsAsBefore());
  }
}

// A resize redraws, fitted anew: too small for half the picture, one line
// says so and the wait goes on; larger again, the picture comes back.
TEST(SixelDemo, AResizeFitsThePictureAnew) {
  TempDir dir;
  OnTerminal demo(dir, {}, {"GAINCHART_DISPLAY=terminal"}, Answer::Never);
  ASSERT_TRUE(demo.Started());
  ASSERT_TRUE(demo.WaitForOutput("\x1b\\")) << demo.Err();
  const std::size_t first = demo.Output().size();
  demo.Resize(30, 10, 184, 134);  // 180x117 for the picture: under half of 640x480
  ASSERT_TRUE(demo.WaitForOutput("too small")) << Printable(demo.Output().substr(first));
  const std::string small = demo.Output().substr(first);
  EXPECT_EQ(small.find("\x1bP"), std::string::npos) << "no picture";
  EXPECT_EQ(Count(small, "\n"), 0u) << "one line: " << Printable(small);
  const std::size_t second = demo.Output().size();
  demo.Resize(80, 24, 484, 316);
  ASSERT_TRUE(demo.WaitForPictureAfter(second));
  demo.Type("k");
  const int status = demo.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << demo.Err();
  Image shown;
  std::string error;
  ASSERT_TRUE(DecodeLastPicture(demo.Output(), shown, error)) << error;
  ExpectShown(shown, 392, 480, 16, 294, 640);
  EXPECT_TRUE(demo.SettingsAsBefore());
}

// The files a program reads, copied into `dir`.
void CopyFilesOf(const TempDir& dir, const std::string& program) {
  if (program == "gainplot") {
    for (const char* name : {"EGAVGA.BGI", "SANS.CHR", "GOTH.CHR"}) dir.CopyShare(name);
    dir.CopySample("gbw.cfg");
    dir.CopySample("evday.dat");
  } else {
    for (const char* name : {"4x6.fon", "8x8.FON", "Error.msg"}) dir.CopyShare(name);
  }
}

// A key typed 50 ms before an answer that comes 300 ms after the question
// (past the first deadline, outside ssh) ends the run; the answer still
// comes after that, and is swallowed: the shell reads nothing of it.
TEST(SixelCharts, AKeyBeforeALateAnswerLeavesNothingForTheShell) {
  for (const std::string program : {"gainplot", "normchart"})
    for (Answer answer : {Answer::Sixel, Answer::NoSixel}) {
      SCOPED_TRACE(program + (answer == Answer::Sixel ? ", sixel" : ", no sixel"));
      TempDir dir;
      CopyFilesOf(dir, program);
      OnTerminal run(dir, {}, {}, Terminal(answer, 300, "", "", false), program);
      ASSERT_TRUE(run.Started());
      ASSERT_TRUE(run.WaitForOutput(Query)) << run.Err();
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      run.Type("k");
      const int status = run.Wait();
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << run.Err();
      ASSERT_TRUE(run.WaitForAnswers(1));
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      EXPECT_EQ(Printable(run.LeftInInput()), "") << "left for the shell";
      EXPECT_TRUE(run.SettingsAsBefore());
    }
}

// A late sixel answer after the no-graphics line: the line is taken back
// from the screen (cursor up over its rows, erased) before the chart shows.
TEST(SixelDemo, TheNoGraphicsLineIsTakenBackWhenALateAnswerSaysSixel) {
  TempDir dir;
  const std::string shot = dir.File("shot.png");
  OnTerminal demo(dir, {"-c", "exec \"$0\" 2>&1", testsupport::BinDir() + "/" + Demo}, {"GAINCHART_SCREENSHOT=" + shot},
                  Terminal(Answer::Sixel, 300, "", "", true), "/bin/sh");
  ASSERT_TRUE(demo.Started());
  ASSERT_TRUE(demo.WaitForOutput("\x1b\\")) << Printable(demo.Output());
  demo.Type("k");
  const int status = demo.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string output = demo.Output();
  const std::size_t said = output.find(NoGraphics);
  ASSERT_NE(said, std::string::npos) << Printable(output);
  const std::size_t end = output.find("\r\n", said);
  ASSERT_NE(end, std::string::npos);
  const std::size_t rows = (end - said + 79) / 80;  // the terminal is 80 columns wide
  const std::string back = "\x1b[" + std::to_string(rows) + "A\r\x1b[J";
  const std::size_t taken = output.find(back, end);
  EXPECT_NE(taken, std::string::npos) << Printable(output.substr(said, 400));
  EXPECT_LT(taken, output.find("\x1b[?1049h")) << "taken back before the chart";
  EXPECT_EQ(demo.LeftInInput(), "");
}

// Standard output a pipe, standard input the terminal: one line on
// standard error says the chart is not shown, where it goes, and that a key
// is awaited; the key ends the run.
TEST(SixelCharts, PipedOutputSaysSoInOneLine) {
  for (const bool shot : {false, true}) {
    SCOPED_TRACE(shot ? "with a screenshot" : "without");
    TempDir dir;
    CopyFilesOf(dir, "gainplot");
    std::vector<std::string> env = {"-DISPLAY", "-WAYLAND_DISPLAY", "-GAINCHART_DISPLAY", "-GAINCHART_SCREENSHOT"};
    if (shot) env.push_back("GAINCHART_SCREENSHOT=" + dir.File("shot.png"));
    testsupport::Background run("gainplot", dir.path, {.env = env, .on_terminal = true});
    ASSERT_GT(run.pid, 0);
    ASSERT_TRUE(run.WaitUntil([&] { return run.Err().find('\n') != std::string::npos; })) << run.Err();
    const std::string err = run.Err();
    EXPECT_EQ(err.rfind("gainchart: standard output is not a terminal, so the chart is not shown", 0), 0u) << err;
    EXPECT_NE(err.find(shot ? "the chart goes to " + dir.File("shot.png") + " as a PNG" : "GAINCHART_SCREENSHOT="),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("; press a key to end\n"), std::string::npos) << err;
    (void)!::write(run.input, "k", 1);
    const int status = run.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string all = run.Err();
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 1) << all;
  }
}

// A storm of resizes: one picture per interval (100 ms) at most, and the
// picture after it fitted to the size the terminal has at its end.
TEST(SixelDemo, AResizeStormDrawsOnePicturePerInterval) {
  TempDir dir;
  OnTerminal demo(dir, {}, {"GAINCHART_DISPLAY=terminal"}, Answer::Never);
  ASSERT_TRUE(demo.Started());
  ASSERT_TRUE(demo.WaitForOutput("\x1b\\")) << demo.Err();
  const std::size_t before = Count(demo.Output(), "\x1b\\");
  demo.Resize(80, 24, 484, 316);
  const auto start = std::chrono::steady_clock::now();
  int sent = 0;
  for (; sent < 40000 && std::chrono::steady_clock::now() - start < std::chrono::seconds(3); ++sent) {
    demo.Signal(SIGWINCH);
    if (sent % 64 == 63) std::this_thread::sleep_for(std::chrono::milliseconds(4));
  }
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the picture owed at the end
  const std::size_t pictures = Count(demo.Output(), "\x1b\\") - before;
  EXPECT_GE(sent, 4000) << "a storm";
  EXPECT_GE(pictures, 1u);
  EXPECT_LE(pictures, static_cast<std::size_t>(took.count() / 100 + 3))
      << sent << " resizes in " << took.count() << " ms";
  demo.Type("k");
  const int status = demo.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << demo.Err();
  Image shown;
  std::string error;
  ASSERT_TRUE(DecodeLastPicture(demo.Output(), shown, error)) << error;
  ExpectShown(shown, 392, 480, 16, 294, 640);
}

// A fault signal (or one that a library ends with) gives the terminal back
// and then ends the run by that very signal; the other signals whose
// default ends a process end it as the key waits do, with 128 + n.
TEST(SixelDemo, EveryDeadlySignalGivesTheTerminalBack) {
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);  // no core files of the faults
  const struct {
    const char* name;
    int signal;
    bool by_signal;
  } cases[] = {
      {"SIGABRT", SIGABRT, true},      {"SIGSEGV", SIGSEGV, true},    {"SIGBUS", SIGBUS, true},
      {"SIGFPE", SIGFPE, true},        {"SIGILL", SIGILL, true},      {"SIGTRAP", SIGTRAP, true},
      {"SIGSYS", SIGSYS, true},        {"SIGIO", SIGIO, false},       {"SIGPWR", SIGPWR, false},
      {"SIGSTKFLT", SIGSTKFLT, false}, {"SIGRTMIN", SIGRTMIN, false}, {"SIGRTMAX", SIGRTMAX, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    OnTerminal demo(dir, {}, {"GAINCHART_DISPLAY=terminal", "GAINCHART_SCREENSHOT=" + dir.File("shot.png")},
                    Answer::Never);
    ASSERT_TRUE(demo.Started());
    demo.WaitForKeyWait(dir.File("shot.png"));
    ASSERT_TRUE(demo.WaitForOutput("\x1b\\"));
    demo.Signal(c.signal);
    const int status = demo.Wait();
    if (c.by_signal) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + c.signal) << status;
    }
    EXPECT_NE(Picture(demo.Output()).find(Leave), std::string::npos) << "the main screen back";
    EXPECT_TRUE(demo.SettingsAsBefore());
  }
}

// Out of memory under an address-space limit: the run time's heap error,
// 203, and the terminal given back. Limits from too small to start to
// large enough to finish, each run ending one of those ways.
TEST(SixelCharts, OutOfMemoryIsTheHeapErrorWithTheTerminalBack) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs far more address space than any limit here";
#else
  int heap_errors = 0;
  for (int kb = 5000; kb <= 16000; kb += 500) {
    SCOPED_TRACE(std::to_string(kb) + " KB");
    TempDir dir;
    CopyFilesOf(dir, "gainplot");
    OnTerminal run(dir,
                   {"-c", "ulimit -v " + std::to_string(kb) + "; exec \"$0\"", testsupport::BinDir() + "/gainplot"},
                   {"GAINCHART_DISPLAY=terminal"}, Answer::Never, "/bin/sh");
    ASSERT_TRUE(run.Started());
    run.Type("k");
    const int status = run.Wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    const int code = WEXITSTATUS(status);
    EXPECT_TRUE(code == 0 || code == 1 || code == 127 || code == 203) << code << " " << run.Err();
    const std::string output = run.Output();
    if (code == 203) {
      ++heap_errors;
      EXPECT_NE(output.find("Runtime error 203 at 0000:0000."), std::string::npos) << Printable(output.substr(0, 200));
    }
    if (output.find("\x1b[?1049h") != std::string::npos) {
      EXPECT_GT(output.rfind("\x1b[?1049l"), output.rfind("\x1b[?1049h")) << "the main screen back";
    }
    EXPECT_TRUE(run.SettingsAsBefore());
  }
  EXPECT_GT(heap_errors, 0) << "no limit ran out of memory while the program ran";
#endif
}

// No flicker: each program enters the alternate screen once, and the first
// picture it sends is the drawn chart (the last one sent), nothing blank
// before it.
TEST(SixelCharts, OneAlternateScreenAndTheChartFirst) {
  for (const std::string program : {"normchart", "gainplot"}) {
    SCOPED_TRACE(program);
    TempDir dir;
    if (program == "gainplot") {
      for (const char* name : {"EGAVGA.BGI", "SANS.CHR", "GOTH.CHR"}) dir.CopyShare(name);
      dir.CopySample("gbw.cfg");
      dir.CopySample("evday.dat");
    } else {
      for (const char* name : {"4x6.fon", "8x8.FON", "Error.msg"}) dir.CopyShare(name);
    }
    OnTerminal run(dir, {}, {"GAINCHART_DISPLAY=terminal", "GAINCHART_SCREENSHOT=" + dir.File("shot.png")},
                   Answer::Never, program);
    ASSERT_TRUE(run.Started());
    run.WaitForKeyWait(dir.File("shot.png"));
    ASSERT_TRUE(run.WaitForOutput("\x1b\\")) << run.Err();
    run.Type("k");
    const int status = run.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << run.Err();
    const std::string output = run.Output();
    EXPECT_EQ(Count(output, "\x1b[?1049h"), 1u) << Printable(output.substr(0, 100));
    const std::size_t first = output.find("\x1bP");
    ASSERT_NE(first, std::string::npos);
    const std::string first_picture = output.substr(first, output.find("\x1b\\", first) + 2 - first);
    EXPECT_EQ(first_picture, Picture(output).substr(0, first_picture.size()));
    // normchart clears the text screen in black at its end: then the
    // terminal's own colours, and its background where the prompt goes.
    if (program == "normchart") {
      const std::size_t main_screen = output.rfind("\x1b[?1049l");
      ASSERT_NE(main_screen, std::string::npos);
      EXPECT_NE(output.find("\x1b[40m\x1b[2J\x1b[H\x1b[0m\x1b[K", main_screen), std::string::npos)
          << Printable(output.substr(main_screen));
    }
  }
}

// A shell's job control in miniature, on a pseudo-terminal: the program
// runs as the foreground job in a process group of its own; when it stops,
// the "shell" takes the terminal back and tells the test; on the test's
// word it gives the terminal to the job again and continues it (fg).
class AsAJob {
 public:
  explicit AsAJob(const TempDir& dir, const char* display = "terminal") {
    if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0 || ::tcgetattr(slave_, &before_) != 0) return;
    int control[2], status[2];
    if (::pipe(control) != 0 || ::pipe(status) != 0) return;
    const std::string exe = testsupport::BinDir() + "/" + Demo;
    const std::string err = dir.File("stderr");
    std::fflush(nullptr);
    shell_ = ::fork();
    if (shell_ == 0) {
      ::setsid();
      ::ioctl(slave_, TIOCSCTTY, 0);
      ::dup2(slave_, 0);
      ::dup2(slave_, 1);
      ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
      ::signal(SIGTTOU, SIG_IGN);
      for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "GAINCHART_DISPLAY", "GAINCHART_SCREENSHOT"})
        ::unsetenv(name);
      ::setenv("GAINCHART_DISPLAY", display, 1);
      const pid_t job = ::fork();
      if (job == 0) {
        ::setpgid(0, 0);
        ::tcsetpgrp(0, ::getpid());
        ::signal(SIGTTOU, SIG_DFL);
        ::execl(exe.c_str(), exe.c_str(), nullptr);
        _exit(127);
      }
      ::setpgid(job, job);
      (void)!::write(status[1], &job, sizeof job);
      for (;;) {
        int s = 0;
        if (::waitpid(job, &s, WUNTRACED) != job) _exit(126);
        if (WIFEXITED(s)) _exit(WEXITSTATUS(s));
        if (WIFSIGNALED(s)) _exit(125);
        ::tcsetpgrp(0, ::getpgrp());
        (void)!::write(status[1], "S", 1);
        char word = 0;
        if (::read(control[0], &word, 1) != 1) _exit(124);
        if (word == 'b') {  // bg: continued, the terminal kept; then fg
          ::kill(-job, SIGCONT);
          if (::read(control[0], &word, 1) != 1) _exit(124);
        }
        ::tcsetpgrp(0, job);
        if (word == 'n') continue;  // fg as bash does it for a job that runs: no SIGCONT
        ::kill(-job, SIGCONT);
      }
    }
    ::close(control[0]);
    ::close(status[1]);
    control_ = control[1];
    status_ = status[0];
    if (shell_ > 0 && ::read(status_, &job_, sizeof job_) != sizeof job_) job_ = -1;
    reader_ = std::thread([this] {
      while (!done_) {
        if (paused_) {  // the terminal's buffer fills and the job's writes wait
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
          continue;
        }
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, 5) <= 0) continue;
        char buffer[65536];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) continue;
        std::lock_guard<std::mutex> lock(mutex_);
        output_.append(buffer, static_cast<std::size_t>(n));
      }
    });
  }
  ~AsAJob() {
    if (shell_ > 0 && !ended_) {
      ::kill(job_, SIGKILL);
      ::kill(shell_, SIGKILL);
      ::waitpid(shell_, nullptr, 0);
    }
    done_ = true;
    if (reader_.joinable()) reader_.join();
    for (int fd : {master_, slave_, control_, status_})
      if (fd >= 0) ::close(fd);
  }
  pid_t Job() const { return job_; }
  std::string Output() {
    std::lock_guard<std::mutex> lock(mutex_);
    return output_;
  }
  bool WaitFor(const std::function<bool()>& ready) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      if (ready()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  // The shell's word that the job has stopped.
  bool Stopped() {
    pollfd p{status_, POLLIN, 0};
    char word = 0;
    return ::poll(&p, 1, 60000) == 1 && ::read(status_, &word, 1) == 1 && word == 'S';
  }
  void Foreground() { (void)!::write(control_, "f", 1); }
  // After Background(): fg as bash gives it, the terminal and no SIGCONT.
  void ForegroundWithoutContinue() { (void)!::write(control_, "n", 1); }
  void Background() { (void)!::write(control_, "b", 1); }
  // Whether the job runs (not stopped), from its state in /proc.
  bool Running() const {
    std::ifstream stat("/proc/" + std::to_string(job_) + "/stat");
    std::string pid, name, state;
    return stat >> pid >> name >> state && state != "T" && state != "t";
  }
  void Type(const std::string& keys) { (void)!::write(master_, keys.data(), keys.size()); }
  // The terminal stops taking output (as a slow link does) and takes it again.
  void PauseReading() { paused_ = true; }
  void ResumeReading() { paused_ = false; }
  // Resizes the terminal (SIGWINCH: the picture is drawn anew).
  void Resize(unsigned short columns, unsigned short rows) {
    winsize size{};
    size.ws_col = columns;
    size.ws_row = rows;
    ::ioctl(master_, TIOCSWINSZ, &size);
  }
  // Whether the job waits in a write (the terminal takes nothing).
  bool Writing() const {
    std::ifstream syscall("/proc/" + std::to_string(job_) + "/syscall");
    std::string number;
    return syscall >> number && number == std::to_string(SYS_write);
  }
  termios Settings() const {
    termios now{};
    ::tcgetattr(slave_, &now);
    return now;
  }
  const termios& Before() const { return before_; }
  // What the shell reads from the terminal (a line, the terminal cooked):
  // waits up to a second for one.
  std::string ShellReads() {
    pollfd p{slave_, POLLIN, 0};
    if (::poll(&p, 1, 1000) != 1) return "";
    char buffer[256];
    const ssize_t n = ::read(slave_, buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : "";
  }
  int Wait() {
    int status = -1;
    const bool done = WaitFor([&] { return ::waitpid(shell_, &status, WNOHANG) == shell_; });
    ended_ = done;
    WaitFor([&] {  // the last bytes reach the reader
      int left = 0;
      return ::ioctl(master_, FIONREAD, &left) != 0 || left == 0;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return done ? status : -1;
  }

 private:
  int master_ = -1, slave_ = -1, control_ = -1, status_ = -1;
  pid_t shell_ = -1, job_ = -1;
  bool ended_ = false;
  termios before_{};
  std::atomic<bool> done_{false};
  std::atomic<bool> paused_{false};
  std::mutex mutex_;
  std::string output_;
  std::thread reader_;
};

// SIGTSTP during the wait, twice: while stopped the terminal is as before
// the run (settings, main screen, cursor); after fg the alternate screen,
// raw mode and the picture are back, and the wait goes on (a key ends it).
TEST(SixelDemo, StoppedAndContinuedDuringTheWait) {
  TempDir dir;
  AsAJob run(dir);
  ASSERT_GT(run.Job(), 0);
  const std::string enter = "\x1b[?1049h";
  ASSERT_TRUE(run.WaitFor([&] { return Count(run.Output(), "\x1b\\") == 1 && !(run.Settings().c_lflag & ICANON); }))
      << Printable(run.Output().substr(0, 200));
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("stop " + std::to_string(round));
    ASSERT_EQ(::kill(run.Job(), SIGTSTP), 0);
    ASSERT_TRUE(run.Stopped());
    EXPECT_TRUE(testsupport::SameTerminalSettings(run.Settings(), run.Before())) << "cooked while stopped";
    const auto left = [&] {  // what the job wrote last reaches the reader
      const std::string out = run.Output();
      return out.size() >= Leave.size() && out.compare(out.size() - Leave.size(), Leave.size(), Leave) == 0;
    };
    EXPECT_TRUE(run.WaitFor(left)) << "main screen and cursor while stopped";
    const std::string stopped = run.Output();
    run.Foreground();
    ASSERT_TRUE(run.WaitFor([&] {
      return Count(run.Output(), "\x1b\\") == static_cast<std::size_t>(round + 1) && !(run.Settings().c_lflag & ICANON);
    })) << "no picture after fg: "
        << Printable(run.Output().substr(stopped.size()));
    const std::string again = run.Output().substr(stopped.size());
    EXPECT_EQ(again.rfind(enter, 0), 0u) << "the alternate screen first: " << Printable(again.substr(0, 40));
    EXPECT_NE(again.find("\x1b[?25l"), std::string::npos) << "the cursor hidden again";
  }
  run.Type("q");
  const int status = run.Wait();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(run.Output().find("key 113"), std::string::npos);
  EXPECT_TRUE(testsupport::SameTerminalSettings(run.Settings(), run.Before()));
  EXPECT_EQ(Count(run.Output(), enter), 3u) << "entered once, then once after each stop";
}

// Continued in the background (bg), the job leaves the terminal to the
// shell: cooked, the main screen, no picture; fg brings it all back.
TEST(SixelDemo, ContinuedInTheBackgroundLeavesTheTerminalToTheShell) {
  TempDir dir;
  AsAJob run(dir);
  ASSERT_GT(run.Job(), 0);
  ASSERT_TRUE(run.WaitFor([&] { return Count(run.Output(), "\x1b\\") == 1 && !(run.Settings().c_lflag & ICANON); }));
  ASSERT_EQ(::kill(run.Job(), SIGTSTP), 0);
  ASSERT_TRUE(run.Stopped());
  ASSERT_TRUE(run.WaitFor([&] {
    const std::string out = run.Output();
    return out.size() >= Leave.size() && out.compare(out.size() - Leave.size(), Leave.size(), Leave) == 0;
  }));
  const std::string stopped = run.Output();
  run.Background();
  ASSERT_TRUE(run.WaitFor([&] { return run.Running(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // time to do what it must not
  EXPECT_TRUE(testsupport::SameTerminalSettings(run.Settings(), run.Before())) << "raw in the background";
  EXPECT_EQ(Printable(run.Output().substr(stopped.size())), "") << "written in the background";
  run.Foreground();
  ASSERT_TRUE(run.WaitFor([&] { return Count(run.Output(), "\x1b\\") == 2 && !(run.Settings().c_lflag & ICANON); }))
      << "no picture after fg: " << Printable(run.Output().substr(stopped.size()));
  run.Type("q");
  const int status = run.Wait();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(testsupport::SameTerminalSettings(run.Settings(), run.Before()));
}

// Ended in the background (kill %1 after bg), the job ends: it leaves the
// shell's terminal settings alone rather than stop for them (SIGTTOU).
TEST(SixelDemo, EndedInTheBackgroundItEnds) {
  for (const char* display : {"terminal", "headless"}) {
    SCOPED_TRACE(display);
    TempDir dir;
    AsAJob run(dir, display);
    ASSERT_GT(run.Job(), 0);
    ASSERT_TRUE(run.WaitFor([&] { return !(run.Settings().c_lflag & ICANON); }));
    ASSERT_EQ(::kill(run.Job(), SIGTSTP), 0);
    ASSERT_TRUE(run.Stopped());
    run.Background();
    ASSERT_TRUE(run.WaitFor([&] { return run.Running(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(::kill(run.Job(), SIGTERM), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    run.ForegroundWithoutContinue();  // the shell waits for its job again
    const int status = run.Wait();
    ASSERT_TRUE(WIFEXITED(status)) << "not ended: " << status;
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    EXPECT_TRUE(testsupport::SameTerminalSettings(run.Settings(), run.Before()));
  }
}

// A job stopped, continued in the background, then brought back.
void InTheBackgroundThenFg(bool continued) {
  TempDir dir;
  AsAJob run(dir);
  ASSERT_GT(run.Job(), 0);
  ASSERT_TRUE(run.WaitFor([&] { return Count(run.Output(), "\x1b\\") == 1 && !(run.Settings().c_lflag & ICANON); }));
  ASSERT_EQ(::kill(run.Job(), SIGTSTP), 0);
  ASSERT_TRUE(run.Stopped());
  run.Background();
  ASSERT_TRUE(run.WaitFor([&] { return run.Running(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  run.Type("ls\r");
  EXPECT_EQ(Printable(run.ShellReads()), "ls\\x10") << "the line typed to the shell";
  EXPECT_TRUE(run.Running()) << "not stopped by a read in the background";
  if (continued) run.Foreground();
  else run.ForegroundWithoutContinue();
  ASSERT_TRUE(run.WaitFor([&] { return Count(run.Output(), "\x1b\\") == 2 && !(run.Settings().c_lflag & ICANON); }))
      << "no picture after fg";
  run.Type("q");
  const int status = run.Wait();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(run.Output().find("key 113"), std::string::npos);
  EXPECT_EQ(run.Output().find("key 108"), std::string::npos) << "a key typed to the shell";
  EXPECT_TRUE(testsupport::SameTerminalSettings(run.Settings(), run.Before()));
}

// In the background the job reads nothing: a line typed meanwhile is the
// shell's. Brought back, it draws the chart again and takes the next key,
// whether fg continues it (as zsh does) or only gives it the terminal (as
// bash does for a job that runs).
TEST(SixelDemo, InTheBackgroundNothingIsReadAndFgRedraws) {
  for (const bool continued : {true, false}) {
    SCOPED_TRACE(continued ? "fg with SIGCONT" : "fg without SIGCONT");
    InTheBackgroundThenFg(continued);
  }
}

// SIGTTIN and SIGTTOU stop the job as SIGTSTP does: the terminal as before
// while stopped (settings, main screen, cursor), everything back after fg.
TEST(SixelDemo, TerminalStopSignalsGiveTheTerminalBack) {
  for (int sig : {SIGTTIN, SIGTTOU}) {
    SCOPED_TRACE(sig == SIGTTIN ? "SIGTTIN" : "SIGTTOU");
    TempDir dir;
    AsAJob run(dir);
    ASSERT_GT(run.Job(), 0);
    ASSERT_TRUE(run.WaitFor([&] { return Count(run.Output(), "\x1b\\") == 1 && !(run.Settings().c_lflag & ICANON); }));
    ASSERT_EQ(::kill(run.Job(), sig), 0);
    ASSERT_TRUE(run.Stopped());
    EXPECT_TRUE(testsupport::SameTerminalSettings(run.Settings(), run.Before())) << "cooked while stopped";
    EXPECT_TRUE(run.WaitFor([&] {
      const std::string out = run.Output();
      return out.size() >= Leave.size() && out.compare(out.size() - Leave.size(), Leave.size(), Leave) == 0;
    })) << "main screen and cursor while stopped";
    run.Foreground();
    ASSERT_TRUE(run.WaitFor([&] { return Count(run.Output(), "\x1b\\") == 2 && !(run.Settings().c_lflag & ICANON); }));
    run.Type("q");
    const int status = run.Wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(testsupport::SameTerminalSettings(run.Settings(), run.Before()));
  }
}

// A stop signal that comes while a picture is half written waits until it
// is whole: the rest, written after fg, would show as text.
TEST(SixelDemo, AStopWaitsUntilThePictureIsWhole) {
  for (int sig : {SIGTSTP, SIGTTIN, SIGTTOU}) {
    SCOPED_TRACE(strsignal(sig));
    TempDir dir;
    AsAJob run(dir);
    ASSERT_GT(run.Job(), 0);
    ASSERT_TRUE(run.WaitFor([&] { return Count(run.Output(), "\x1b\\") == 1 && !(run.Settings().c_lflag & ICANON); }));
    run.PauseReading();
    run.Resize(100, 40);  // a picture anew, which the terminal does not take
    ASSERT_TRUE(run.WaitFor([&] { return run.Writing(); })) << "no write waiting";
    ASSERT_EQ(::kill(run.Job(), sig), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    run.ResumeReading();
    ASSERT_TRUE(run.Stopped());
    ASSERT_TRUE(run.WaitFor([&] {
      const std::string out = run.Output();
      return out.size() >= Leave.size() && out.compare(out.size() - Leave.size(), Leave.size(), Leave) == 0;
    }));
    const std::string out = run.Output();
    EXPECT_EQ(Count(out, "\x1bP"), 2u);
    EXPECT_EQ(Count(out, "\x1b\\"), 2u) << "the picture cut short by the stop";
    run.Foreground();
    ASSERT_TRUE(run.WaitFor([&] { return Count(run.Output(), "\x1b\\") == 3 && !(run.Settings().c_lflag & ICANON); }));
    run.Type("q");
    const int status = run.Wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

// Headless on a terminal the same: cooked while stopped, raw again after fg.
TEST(SixelDemo, StoppedAndContinuedHeadless) {
  TempDir dir;
  AsAJob run(dir, "headless");
  ASSERT_GT(run.Job(), 0);
  ASSERT_TRUE(run.WaitFor([&] {
    return run.Output().find("display: headless") != std::string::npos && !(run.Settings().c_lflag & ICANON);
  }));
  ASSERT_EQ(::kill(run.Job(), SIGTSTP), 0);
  ASSERT_TRUE(run.Stopped());
  EXPECT_TRUE(testsupport::SameTerminalSettings(run.Settings(), run.Before())) << "cooked while stopped";
  run.Foreground();
  ASSERT_TRUE(run.WaitFor([&] { return !(run.Settings().c_lflag & ICANON); })) << "raw again after fg";
  run.Type(" ");
  const int status = run.Wait();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(run.Output().find("key 32"), std::string::npos) << Printable(run.Output());
  EXPECT_TRUE(testsupport::SameTerminalSettings(run.Settings(), run.Before()));
}

// Without a setting or a display server: the terminal when it says it draws
// sixel, else headless, and then libsixel is never loaded. A terminal that
// never answers costs a short wait, never a hang.
TEST(SixelDemo, TheAutomaticChoiceAsksTheTerminal) {
  const struct {
    const char* name;
    Answer answer;
    std::vector<std::string> env;
    bool asked;
    const char* display;
  } cases[] = {
      {"answers sixel", Answer::Sixel, {}, true, "terminal"},
      {"answers sixel, no window opens",
       Answer::Sixel,
       {"DISPLAY=:12345", "SDL_VIDEODRIVER=x11", "ASAN_OPTIONS=detect_leaks=0"},
       true,
       "terminal"},
      {"answers without sixel", Answer::NoSixel, {}, true, "headless"},
      {"never answers", Answer::Never, {}, true, "headless"},
      {"headless forced", Answer::Sixel, {"GAINCHART_DISPLAY=headless"}, false, "headless"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::vector<std::string> env = c.env;
    env.push_back("GAINCHART_SCREENSHOT=" + dir.File("shot.png"));
    OnTerminal demo(dir, {}, env, c.answer);
    ASSERT_TRUE(demo.Started());
    ASSERT_TRUE(demo.WaitForOutput(std::string("display: ") + c.display)) << demo.Output().substr(0, 100) << demo.Err();
    demo.WaitForKeyWait(dir.File("shot.png"));
    const bool terminal = std::string(c.display) == "terminal";
    const std::string maps = demo.Maps();
    EXPECT_NE(maps.find("libpng"), std::string::npos);  // the maps are the demo's, read at its wait
    EXPECT_EQ(maps.find("libsixel") != std::string::npos, terminal);
    EXPECT_EQ(maps.find("gainchart-sixel") != std::string::npos, terminal);
    demo.Type(" ");
    const int status = demo.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << demo.Err();
    const std::string output = demo.Output();
    EXPECT_EQ(output.find(Query) != std::string::npos, c.asked);
    EXPECT_NE(output.find("key 32"), std::string::npos) << "the answer is no key";
    EXPECT_EQ(output.find("key 27"), std::string::npos) << "the answer is no key";
    EXPECT_TRUE(demo.SettingsAsBefore());
    if (terminal) {
      Image shown;
      std::string error;
      ASSERT_TRUE(DecodeLastPicture(output, shown, error)) << error;
      ExpectShown(shown, 640, 480, 16, 480);
    }
    ExpectScreenshot(dir.File("shot.png"), 640, 480, 16);
  }
}

// Answers that come late (after the first deadline, as over a slow link) or
// among typed keys: never a key, never left for the shell, and every key
// typed reaches the program, in order. A late sixel answer shows the
// picture then, fitted to the size the terminal tells (80x24 of 6x13 cells:
// 392x294 for the 640x480 picture, in whole sixel bands).
TEST(SixelDemo, AnswersAreNeverKeys) {
  const struct {
    const char* name;
    Terminal terminal;
    bool shown;
    bool said_no_graphics;
    std::vector<std::string> env = {};
  } cases[] = {
      {"sixel, 300 ms late, keys around", {Answer::Sixel, 300, "x", "y", true}, true, true},
      // (the first deadline of ssh: a loaded machine answers in time)
      {"sixel at once, keys around", {Answer::Sixel, 0, "ab", "c", true}, true, false, {"SSH_CONNECTION=x"}},
      {"no sixel, 300 ms late, keys around", {Answer::NoSixel, 300, "x", "y", false}, false, true},
      {"over ssh, sixel 300 ms late: in time",
       {Answer::Sixel, 300, "x", "y", true},
       true,
       false,
       {"SSH_TTY=/dev/pts/9"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string keys = c.terminal.before + c.terminal.after + "z";
    std::vector<std::string> env = c.env;
    env.push_back("GAINCHART_SCREENSHOT=" + dir.File("shot.png"));
    OnTerminal demo(dir, {"--keys", std::to_string(keys.size())}, env, c.terminal);
    ASSERT_TRUE(demo.Started());
    ASSERT_TRUE(demo.WaitForOutput("display: ")) << demo.Err();
    demo.WaitForKeyWait(dir.File("shot.png"));
    ASSERT_TRUE(demo.WaitForAnswers(c.terminal.tells_area ? 2 : 1));
    if (c.shown) {
      ASSERT_TRUE(demo.WaitForOutput("\x1b\\")) << "no picture: " << Printable(demo.Output().substr(0, 300));
    }
    demo.Type("z");
    const int status = demo.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << demo.Err();
    const std::string output = demo.Output();
    std::string read;
    for (char k : keys) read += "key " + std::to_string(static_cast<unsigned char>(k)) + "\r\n";
    EXPECT_NE(output.find(read), std::string::npos)
        << "keys in order: " << Printable(output.substr(output.size() - std::min<std::size_t>(output.size(), 80)));
    EXPECT_EQ(output.find("key 27"), std::string::npos) << "the answer is no key";
    EXPECT_EQ(demo.LeftInInput(), "") << "nothing left for the shell";
    EXPECT_TRUE(demo.SettingsAsBefore());
    const std::string err = demo.Err();
    EXPECT_EQ(err.find(NoGraphics) != std::string::npos, c.said_no_graphics) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), c.said_no_graphics ? 1 : 0) << err;
    if (!c.shown) {
      EXPECT_EQ(output.find("\x1bP"), std::string::npos);
      EXPECT_EQ(output.find("\x1b[?1049h"), std::string::npos);
      continue;
    }
    EXPECT_NE(Picture(output).find(Leave), std::string::npos);
    Image shown;
    std::string error;
    ASSERT_TRUE(DecodeLastPicture(output, shown, error)) << error;
    ExpectShown(shown, 392, 480, 16, 294, 640);
  }
}

// The largest picture the terminal says it draws is obeyed; without its
// word the picture stays within 1000x1000 (xterm's default). The text area
// here is 1302x1000 (217x51 cells of 6x20).
TEST(SixelDemo, TheTerminalsOwnLimit) {
  const struct {
    const char* name;
    std::string graphics;
    int width, height;
  } cases[] = {
      {"16384 said", "\x1b[?2;0;16384;16384S", 1280, 960},
      {"nothing said", "", 640, 480},
      {"1000x780 said (xterm)", "\x1b[?2;0;1000;780S", 640, 480},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Terminal terminal(Answer::Sixel, 0, "", "", false);
    terminal.graphics = c.graphics;
    OnTerminal demo(dir, {}, {"GAINCHART_SCREENSHOT=" + dir.File("shot.png")}, terminal);
    ASSERT_TRUE(demo.Started());
    demo.Resize(217, 51, 1302, 1020);
    ASSERT_TRUE(demo.WaitForOutput("\x1b\\")) << Printable(demo.Output().substr(0, 200)) << demo.Err();
    demo.Type("k");
    const int status = demo.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << demo.Err();
    Image shown;
    std::string error;
    ASSERT_TRUE(DecodeLastPicture(demo.Output(), shown, error)) << error;
    EXPECT_EQ(shown.width, c.width);
    EXPECT_EQ(shown.height, c.height);
  }
}

// Answers that no terminal-input reader of fixed length or short patience
// would get right: in two pieces 300 ms apart (past the first deadline),
// longer than 64 bytes, or never finished. None becomes keys or is left
// for the shell; the whole ones count.
TEST(SixelDemo, SplitLongAndUnfinishedAnswersAreNoKeys) {
  const std::string long_answer = "\x1b[?" + std::string(58, '1') + ";62;4;22c";  // 67 bytes
  const struct {
    const char* name;
    std::vector<std::pair<int, std::string>> pieces;
    bool shown;
  } cases[] = {
      {"in two pieces 300 ms apart", {{10, "x\x1b[?62;"}, {310, "4;22cy"}}, true},
      {"67 bytes", {{10, "x" + long_answer + "y"}}, true},
      {"never finished", {{10, "x\x1b[?62;4"}, {400, "y"}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Terminal terminal(Answer::Never);
    terminal.pieces = c.pieces;
    OnTerminal demo(dir, {"--keys", "3"}, {"GAINCHART_SCREENSHOT=" + dir.File("shot.png")}, terminal);
    ASSERT_TRUE(demo.Started());
    demo.WaitForKeyWait(dir.File("shot.png"));
    ASSERT_TRUE(demo.WaitForAnswers(static_cast<int>(c.pieces.size())));
    if (c.shown) {
      ASSERT_TRUE(demo.WaitForOutput("\x1b\\")) << Printable(demo.Output().substr(0, 300));
    }
    demo.Type("z");
    const int status = demo.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << demo.Err();
    const std::string output = demo.Output();
    EXPECT_NE(output.find("key 120\r\nkey 121\r\nkey 122\r\n"), std::string::npos)
        << "x, y and z alone, in order: "
        << Printable(output.substr(output.size() - std::min<std::size_t>(output.size(), 80)));
    EXPECT_EQ(output.find("\x1bP") != std::string::npos, c.shown);
    EXPECT_EQ(demo.LeftInInput(), "") << "nothing left for the shell";
    EXPECT_TRUE(demo.SettingsAsBefore());
  }
}

// Without graphics in the terminal (it says no, or says nothing): one line
// on standard error tells what to do, the run goes on headless, and nothing
// of the answer is left on the screen or for the shell.
TEST(SixelDemo, NoGraphicsIsSaidInOneLine) {
  for (Answer answer : {Answer::NoSixel, Answer::Never}) {
    TempDir dir;
    OnTerminal demo(dir, {}, {}, answer);
    ASSERT_TRUE(demo.Started());
    ASSERT_TRUE(demo.WaitForOutput("display: headless")) << demo.Err();
    demo.Type("k");
    const int status = demo.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string err = demo.Err();
    EXPECT_EQ(err.rfind(NoGraphics, 0), 0u) << err;
    EXPECT_NE(err.find(answer == Answer::Never ? "has not said whether it draws sixel" : "does not draw sixel"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("GAINCHART_SCREENSHOT"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(demo.Output(),
              "\x1b[14t\x1b[16t\x1b[?2;1;0S\x1b[c"
              "display: headless\r\nkey 107\r\n")
        << Printable(demo.Output());
    EXPECT_EQ(demo.LeftInInput(), "");
  }
}

// tmux (no sixel by default) answers for itself: the line, the run goes on
// headless, and its screen afterwards holds nothing of the answer.
TEST(SixelDemo, InTmuxNoGraphicsIsSaid) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  const std::string tmux = "tmux -S " + dir.File("tmux.socket") + " -f /dev/null ";
  const std::string run =
      "env -u DISPLAY -u WAYLAND_DISPLAY -u GAINCHART_DISPLAY GAINCHART_SCREENSHOT=" + dir.File("shot.png") + " " +
      testsupport::BinDir() + "/" + Demo + " 2>" + dir.File("err") + "; echo $? > " + dir.File("exit") + "; sleep 60";
  ASSERT_EQ(std::system((tmux + "new-session -d -x 80 -y 24 '" + run + "'").c_str()), 0);
  const auto waited = [](const std::function<bool()>& ready) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ready() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return ready();
  };
  EXPECT_TRUE(waited([&] { return testsupport::FileExists(dir.File("shot.png")); }));
  EXPECT_EQ(std::system((tmux + "send-keys k").c_str()), 0);
  EXPECT_TRUE(waited([&] { return testsupport::ReadFile(dir.File("exit")) == "0\n"; }));
  const std::string screen_file = dir.File("screen");
  EXPECT_EQ(std::system((tmux + "capture-pane -p > " + screen_file).c_str()), 0);
  (void)!std::system((tmux + "kill-server").c_str());
  const std::string err = testsupport::ReadFile(dir.File("err"));
  EXPECT_EQ(err.rfind(std::string(NoGraphics) + " (it does not draw sixel)", 0), 0u) << err;
  EXPECT_NE(err.find("; press a key to end\n"), std::string::npos) << "the key awaited: " << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  const std::string screen = testsupport::ReadFile(screen_file);
  EXPECT_NE(screen.find("display: headless"), std::string::npos) << screen;
  EXPECT_NE(screen.find("key 107"), std::string::npos) << screen;
  EXPECT_EQ(screen.find(";2c"), std::string::npos) << "the answer on the screen: " << screen;
  EXPECT_EQ(screen.find("^["), std::string::npos) << screen;
}

TEST(SixelDemo, AForcedTerminalWithoutATerminalIsNoDisplay) {
  TempDir dir;
  testsupport::RunOptions options;
  options.env = {"GAINCHART_DISPLAY=terminal", "-DISPLAY", "-WAYLAND_DISPLAY"};
  const auto result = testsupport::RunProgram(Demo, dir.path, options);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("no terminal display"), std::string::npos) << result.err;
}

}  // namespace
