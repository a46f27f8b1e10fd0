// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal display's parts: what counts as a terminal that draws sixel,
// asking one (on a pseudo-terminal), the frame it is sent, and refreshes
// while the program tests for keys.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sixel/sixel.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/display/display.h"
#include "platform/display/terminal/terminal_display.h"
#include "platform/keyboard/keyboard.h"

namespace {

using namespace platform;

TEST(ChooseDisplay, TheTerminalWhenAskedForOrWhenStandardOutputIsOne) {
  const struct {
    const char *setting, *x;
    bool stdout_terminal;
    DisplayChoice choice;
  } cases[] = {
      {"terminal", nullptr, false, DisplayChoiceTerminalOnly},
      {"terminal", ":0", true, DisplayChoiceTerminalOnly},
      {nullptr, nullptr, true, DisplayChoiceTerminal},
      {"sixel", nullptr, true, DisplayChoiceTerminal},
      {nullptr, ":0", true, DisplayChoiceWindow},
      {nullptr, nullptr, false, DisplayChoiceHeadless},
      {"headless", nullptr, true, DisplayChoiceHeadless},
      {"window", nullptr, true, DisplayChoiceWindowOnly},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ChooseDisplay(c.setting, c.x, nullptr, c.stdout_terminal), c.choice)
        << (c.setting ? c.setting : "-") << " " << (c.x ? c.x : "-") << " " << c.stdout_terminal;
}

TEST(AnswerListsSixel, OnlyAttributeFourOfACompleteAnswer) {
  const struct {
    const char* bytes;
    bool sixel;
  } cases[] = {
      {"\x1b[?62;4;22c", true},  {"\x1b[?4c", true},
      {"\x1b[?63;1;2;4c", true}, {"ab\x1b[?62;4c", true},  // keys typed before the answer
      {"\x1b[?62;22c", false},   {"\x1b[?64;44;14c", false},
      {"\x1b[?1;2c", false},     {"\x1b[?62;4", false},  // cut short
      {"\x1b[62;4c", false},     {"", false},
      {"\x1b[?62;;4c", true},    {"\x1b[?99999999999;4c", true},
  };
  for (const auto& c : cases) EXPECT_EQ(AnswerListsSixel(c.bytes, std::strlen(c.bytes)), c.sixel) << c.bytes + 1;
}

bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// The terminal's side of a pseudo-terminal: waits for the question, then
// sends the answer in the pieces given, a little apart.
TEST(TerminalDrawsSixel, AsksAndWaitsOnlySoLong) {
  const struct {
    const char* name;
    std::vector<std::string> pieces;  // none: the terminal never answers
    bool sixel;
  } cases[] = {
      {"sixel", {"\x1b[?62;4;22c"}, true},
      {"no sixel", {"\x1b[?62;22c"}, false},
      {"in pieces", {"\x1b[?6", "2;4", ";22c"}, true},
      {"never", {}, false},
      {"half an answer", {"\x1b[?62;4"}, false},
  };
  for (const auto& c : cases) {
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(slave, &before), 0);
    std::string asked;
    std::thread terminal([&] {
      char buffer[16];
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 5000) == 1)
        asked.assign(buffer, static_cast<std::size_t>(std::max<ssize_t>(0, ::read(master, buffer, sizeof buffer))));
      for (const std::string& piece : c.pieces) {
        ASSERT_EQ(::write(master, piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(TerminalDrawsSixel(slave, TerminalAnswerMs), c.sixel) << c.name;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.name << ": no hang";
    terminal.join();
    EXPECT_EQ(asked, "\x1b[c") << c.name;
    termios after{};
    ASSERT_EQ(::tcgetattr(slave, &after), 0);
    EXPECT_TRUE(SameSettings(before, after)) << c.name;
    ::close(master);
    ::close(slave);
  }
}

long long Percent(int channel) { return (channel * 100 + 127) / 255; }

Screen Current;
void RenderCurrent(Screen& screen) { screen = Current; }

void SetScreen(int width, int height, bool two_colour, int colours, int aspect_x, int aspect_y) {
  Current = Screen{};
  Current.width = width;
  Current.height = height;
  Current.two_colour = two_colour;
  Current.colours = colours;
  Current.foreground = 14;
  Current.aspect_x = aspect_x;
  Current.aspect_y = aspect_y;
  Current.pixels.Own().resize(static_cast<std::size_t>(width) * height);
  for (std::size_t i = 0; i < Current.pixels.View().size(); ++i)
    Current.pixels.Own()[i] =
        static_cast<std::uint8_t>(i % static_cast<std::size_t>(width) * 7 + i / static_cast<std::size_t>(width) * 3);
}

// Each frame pixel shows the screen pixel under its centre, in the colour
// the screen shows for it.
TEST(MakeTerminalFrame, SquaresThePixelsAndKeepsTheColours) {
  const struct {
    int width, height;
    bool two_colour;
    int colours, aspect_x, aspect_y;
    int frame_width, frame_height, frame_colours;
  } cases[] = {
      {640, 200, true, 16, 5, 12, 640, 480, 2},  // tall pixels: rows repeated
      {640, 480, false, 16, 1, 1, 640, 480, 16},
      {320, 100, false, 256, 2, 1, 640, 100, 256},  // wide pixels: columns repeated
      {64, 32, false, 16, 0, -3, 64, 32, 16},       // no usable aspect: square
      {10, 4000, false, 16, 1, 3, 10, 4096, 16},    // never larger than a screen may be
  };
  for (const auto& c : cases) {
    SetScreen(c.width, c.height, c.two_colour, c.colours, c.aspect_x, c.aspect_y);
    TerminalFrame frame;
    MakeTerminalFrame(Current, frame);
    ASSERT_EQ(frame.width, c.frame_width);
    ASSERT_EQ(frame.height, c.frame_height);
    ASSERT_EQ(frame.colours, c.frame_colours);
    ASSERT_EQ(frame.pixels.size(), static_cast<std::size_t>(frame.width) * frame.height);
    int wrong = 0;
    for (int y = 0; y < frame.height; ++y)
      for (int x = 0; x < frame.width; ++x) {
        const int sx = static_cast<int>((x + 0.5) * c.width / frame.width);
        const int sy = static_cast<int>((y + 0.5) * c.height / frame.height);
        const std::uint8_t index = frame.pixels[static_cast<std::size_t>(y) * frame.width + x];
        const std::uint8_t colour = Current.pixels.View()[static_cast<std::size_t>(sy) * c.width + sx];
        if ((index >= frame.colours || frame.palette[index] != ScreenRgb(Current, colour)) && ++wrong <= 3)
          ADD_FAILURE() << c.width << "x" << c.height << " frame pixel " << x << "," << y;
      }
    EXPECT_EQ(wrong, 0);
  }
}

// The largest picture that fits, the aspect kept: a whole multiple of the
// natural size where one fits, else smaller; too small below half.
TEST(FitTerminalPicture, LargestSharpFit) {
  const struct {
    int natural_w, natural_h, area_w, area_h;
    int w, h;
    bool too_small;
    int max_w = TerminalMaxPicture, max_h = TerminalMaxPicture;
  } cases[] = {
      {640, 480, 480, 299, 392, 294, false},                   // 80x24 xterm: the rows limit, in whole bands of 6
      {640, 480, 480, 301, 400, 300, false},                   // 300 rows are whole bands
      {640, 480, 1300, 1000, 1280, 960, false, 16384, 16384},  // a terminal that draws larger pictures
      {640, 480, 1200, 767, 640, 480, false, 1000, 780},       // xterm's answer in a 200x60 window
      {640, 480, 1300, 1000, 640, 480, false, 0, 0},           // no answer: xterm's limit
      {640, 480, 792, 637, 640, 480, false},                   // 132x50: the natural size
      {320, 240, 640, 480, 640, 480, false},                   // twice, exactly
      {320, 240, 959, 750, 640, 480, false},                   // not 2.99 times: twice, sharp
      {640, 480, 1320, 1027, 640, 480, false},                 // twice would pass xterm's largest picture
      {1024, 768, 1920, 1200, 1000, 750, false},               // so would the natural size: smaller
      {640, 480, 600, 900, 600, 450, false},                   // the width limits
      {640, 480, 320, 240, 320, 240, false},                   // half: still shown
      {640, 480, 319, 240, 319, 239, true},
      {640, 480, 0, 0, 640, 480, false},  // size unknown: natural
      {1024, 768, 800, 600, 800, 600, false},
  };
  for (const auto& c : cases) {
    const TerminalFit fit = FitTerminalPicture(c.natural_w, c.natural_h, c.area_w, c.area_h, c.max_w, c.max_h);
    EXPECT_EQ(fit.width, c.w) << c.area_w << "x" << c.area_h;
    EXPECT_EQ(fit.height, c.h) << c.area_w << "x" << c.area_h;
    EXPECT_EQ(fit.too_small, c.too_small) << c.area_w << "x" << c.area_h;
  }
}

// Whole cells, the last row left free; the terminal's answers where its size has no pixels.
TEST(TerminalPictureArea, FromThePixelsOrTheAnswers) {
  const struct {
    int columns, rows, x_pixels, y_pixels, answered_w, answered_h, cell_w, cell_h;
    int w, h;
  } cases[] = {
      {80, 24, 484, 316, 0, 0, 0, 0, 480, 299},  // xterm's borders are no cells
      {80, 24, 0, 0, 484, 316, 0, 0, 480, 299},  // the text-area answer
      {80, 24, 0, 0, 0, 0, 6, 13, 480, 299},     // the cell-size answer
      {80, 24, 0, 0, 0, 0, 0, 0, 0, 0},          // nothing known
      {0, 0, 484, 316, 0, 0, 0, 0, 0, 0},
      {65535, 65535, 0, 0, 0, 0, 65535, 65535, 65535, 65535},  // the largest a terminal can say
  };
  for (const auto& c : cases) {
    const TerminalArea area =
        TerminalPictureArea(c.columns, c.rows, c.x_pixels, c.y_pixels, c.answered_w, c.answered_h, c.cell_w, c.cell_h);
    EXPECT_EQ(area.width, c.w) << c.columns << "x" << c.rows << " " << c.x_pixels << " " << c.answered_w;
    EXPECT_EQ(area.height, c.h) << c.columns << "x" << c.rows << " " << c.x_pixels << " " << c.answered_w;
  }
}

TEST(TerminalFirstDeadline, LongerOverSsh) {
  EXPECT_EQ(TerminalFirstDeadlineMs(nullptr, nullptr), TerminalAnswerMs);
  EXPECT_EQ(TerminalFirstDeadlineMs("", ""), TerminalAnswerMs);
  EXPECT_EQ(TerminalFirstDeadlineMs("10.0.0.1 5000 10.0.0.2 22", nullptr), TerminalAnswerSshMs);
  EXPECT_EQ(TerminalFirstDeadlineMs(nullptr, "/dev/pts/3"), TerminalAnswerSshMs);
}

// Standard output on a pseudo-terminal whose output is kept; standard input
// an empty pipe, so that key tests find nothing.
class TerminalShows : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    std::fflush(stdout);
    saved_out_ = ::dup(1);
    saved_in_ = ::dup(0);
    ::dup2(slave_, 1);
    ASSERT_EQ(::pipe(keys_), 0);
    ::dup2(keys_[0], 0);
    UseDisplay(&TerminalDisplay);
    ::unsetenv("GAINCHART_SCREENSHOT");
    KeyboardReset();
    reader_ = std::thread([this] {
      while (!done_) {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, 10) <= 0) continue;
        char buffer[65536];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        std::lock_guard<std::mutex> lock(mutex_);
        if (n > 0) output_.append(buffer, static_cast<std::size_t>(n));
      }
    });
  }
  void GiveStdoutBack() {
    if (saved_out_ < 0) return;
    DisplayStop();
    KeyboardReset();
    std::fflush(stdout);
    ::dup2(saved_out_, 1);
    ::dup2(saved_in_, 0);
    ::close(saved_out_);
    ::close(saved_in_);
    saved_out_ = saved_in_ = -1;
  }
  void TearDown() override {
    GiveStdoutBack();
    ::close(keys_[0]);
    ::close(keys_[1]);
    Settle();
    done_ = true;
    reader_.join();
    ::close(master_);
    ::close(slave_);
    UseDisplay(nullptr);
  }
  static void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(150)); }
  std::string Output() {
    std::lock_guard<std::mutex> lock(mutex_);
    return output_;
  }
  int Pictures() {
    const std::string out = Output();
    int n = 0;
    for (std::size_t at = 0; (at = out.find("\x1bP", at)) != std::string::npos; ++at) ++n;
    return n;
  }
  // The colour the last picture shows at x, y (0xRRGGBB, each channel
  // rounded to the percent a sixel colour is given in), or -1.
  long long ShownAt(int x, int y) {
    std::string out = Output();
    const std::size_t start = out.rfind("\x1bP");
    const std::size_t end = start == std::string::npos ? start : out.find("\x1b\\", start);
    if (end == std::string::npos) return -1;
    std::string picture = out.substr(start, end + 2 - start);
    unsigned char *pixels = nullptr, *palette = nullptr;
    int width = 0, height = 0, colours = 0;
    sixel_allocator_t* allocator = nullptr;
    sixel_allocator_new(&allocator, nullptr, nullptr, nullptr, nullptr);
    long long rgb = -1;
    if (SIXEL_SUCCEEDED(sixel_decode_raw(reinterpret_cast<unsigned char*>(picture.data()),
                                         static_cast<int>(picture.size()), &pixels, &width, &height, &palette, &colours,
                                         allocator)) &&
        x < width && y < height) {
      const unsigned char* p = palette + 3 * pixels[static_cast<std::size_t>(y) * width + x];
      rgb = Percent(p[0]) << 16 | Percent(p[1]) << 8 | Percent(p[2]);
    }
    sixel_allocator_free(allocator, pixels);
    sixel_allocator_free(allocator, palette);
    sixel_allocator_unref(allocator);
    return rgb;
  }
  int master_ = -1, slave_ = -1, saved_out_ = -1, saved_in_ = -1;
  int keys_[2] = {-1, -1};
  std::atomic<bool> done_{false};
  std::mutex mutex_;
  std::string output_;
  std::thread reader_;
};

// Observations are checked once standard output is back, so that failures
// are not written to the pseudo-terminal.
TEST_F(TerminalShows, WhatTheProgramDrawsWhileItTestsForKeys) {
  SetScreen(64, 32, false, 16, 1, 1);
  std::ranges::fill(Current.pixels.Own(), 0);
  const bool started = DisplayStart(64, 32, RenderCurrent);
  const std::string shown_in = DisplayName();
  Settle();
  const int at_start = Pictures();  // nothing before the first wait
  bool key = KeyPressed();
  key = KeyPressed() || key;  // sleeps until a refresh is due, which finds the same picture
  Settle();
  const int first = Pictures();
  const long long before = ShownAt(10, 5);
  const int unchanged = Pictures();
  Current.pixels.Own()[5 * 64 + 10] = 12;  // drawn between two tests
  key = KeyPressed() || key;
  Settle();
  const int changed = Pictures();
  const long long after = ShownAt(10, 5);
  DisplayStop();
  const std::string after_stop = DisplayName();
  Settle();
  const std::string out = Output();
  GiveStdoutBack();

  ASSERT_TRUE(started);
  EXPECT_EQ(shown_in, "terminal");
  EXPECT_FALSE(key);
  EXPECT_EQ(at_start, 0) << "the first picture is the screen at the first wait";
  EXPECT_EQ(first, 1);
  EXPECT_EQ(before, 0);
  EXPECT_EQ(unchanged, 1) << "a picture the terminal shows already is not sent again";
  EXPECT_EQ(changed, 2);
  EXPECT_EQ(after, Percent(0xFF) << 16 | Percent(0x55) << 8 | Percent(0x55));
  EXPECT_EQ(after_stop, "");
  const std::string leave = "\x1b[0m\x1b[?25h\x1b[?1049l";
  ASSERT_GE(out.size(), leave.size());
  EXPECT_EQ(out.substr(out.size() - leave.size()), leave);
}

}  // namespace
