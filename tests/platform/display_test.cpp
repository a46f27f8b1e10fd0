// The display choice, the palette, and screenshots at key waits (headless).
#include "platform/display/display.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/keyboard/keyboard.h"
#include "tests/support/support.h"

namespace {

using namespace platform;

TEST(ChooseDisplay, FromTheSettingAndTheDisplayServer) {
  const struct {
    const char *setting, *x, *wayland;
    DisplayChoice choice;
  } cases[] = {
      {nullptr, nullptr, nullptr, DisplayChoiceHeadless},   {nullptr, ":0", nullptr, DisplayChoiceWindow},
      {nullptr, nullptr, "wayland-0", DisplayChoiceWindow}, {nullptr, "", "", DisplayChoiceHeadless},
      {"headless", ":0", "wayland-0", DisplayChoiceHeadless}, {"window", nullptr, nullptr, DisplayChoiceWindowOnly},
      {"window", ":0", nullptr, DisplayChoiceWindowOnly},   {"", ":0", nullptr, DisplayChoiceWindow},
      {"sdl", nullptr, nullptr, DisplayChoiceHeadless},     {"sdl", ":1", nullptr, DisplayChoiceWindow},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ChooseDisplay(c.setting, c.x, c.wayland), c.choice)
        << (c.setting ? c.setting : "-") << " " << (c.x ? c.x : "-") << " " << (c.wayland ? c.wayland : "-");
}

TEST(Palette, StandardSixteenThenCubeAndGreys) {
  const std::uint32_t standard[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                                      0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  for (int c = 0; c < 16; ++c) EXPECT_EQ(PaletteRgb(c), standard[c]) << c;
  EXPECT_EQ(PaletteRgb(16), 0x000000u);
  EXPECT_EQ(PaletteRgb(21), 0x0000FFu);
  EXPECT_EQ(PaletteRgb(196), 0xFF0000u);
  EXPECT_EQ(PaletteRgb(231), 0xFFFFFFu);
  EXPECT_EQ(PaletteRgb(232), 0x080808u);
  EXPECT_EQ(PaletteRgb(255), 0xEEEEEEu);
  EXPECT_EQ(PaletteRgb(256 + 4), PaletteRgb(4));
  EXPECT_EQ(PaletteRgb(-1), PaletteRgb(255));
}

Screen Current;
void RenderCurrent(Screen& screen) { screen = Current; }

void SetScreen(int width, int height, bool two_colour) {
  Current = Screen{};
  Current.width = width;
  Current.height = height;
  Current.two_colour = two_colour;
  Current.pixels.assign(static_cast<std::size_t>(width) * height, 3);
}

bool MapsSdl() { return testsupport::ReadFile("/proc/self/maps").find("libSDL2") != std::string::npos; }

// Headless, standard input at its end (every wait ends at once), screenshots
// into a temporary folder.
class DisplayWaits : public testing::Test {
 protected:
  void SetUp() override {
    saved_stdin_ = ::dup(0);
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    ::close(null);
    ::setenv("GAINCHART_DISPLAY", "headless", 1);
    ::setenv("GAINCHART_SCREENSHOT", shot_.c_str(), 1);
    KeyboardReset();
    SetScreen(640, 480, false);
  }
  void TearDown() override {
    DisplayStop();
    KeyboardReset();
    ::unsetenv("GAINCHART_SCREENSHOT");
    ::unsetenv("GAINCHART_DISPLAY");
    ::dup2(saved_stdin_, 0);
    ::close(saved_stdin_);
  }
  bool Taken() {  // whether a screenshot was written since the last call
    const bool there = testsupport::FileExists(shot_);
    std::remove(shot_.c_str());
    return there;
  }
  testsupport::TempDir dir_;
  std::string shot_ = dir_.File("shot.png");
  int saved_stdin_ = -1;
};

TEST_F(DisplayWaits, ATestLoopWritesOneScreenshotAtItsStart) {
  ASSERT_TRUE(DisplayStart(640, 480, RenderCurrent));
  EXPECT_TRUE(DisplayActive());
  EXPECT_STREQ(DisplayName(), "headless");
  EXPECT_TRUE(KeyPressed());
  EXPECT_TRUE(Taken());
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(KeyPressed());
  EXPECT_FALSE(Taken());
  EXPECT_EQ(ReadKey(), 13);  // the read that follows the loop ends the same wait
  EXPECT_FALSE(Taken());
  EXPECT_TRUE(KeyPressed());  // a new wait
  EXPECT_TRUE(Taken());
}

TEST_F(DisplayWaits, EachReadWritesOne) {
  ASSERT_TRUE(DisplayStart(640, 480, RenderCurrent));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ReadKey(), 13);
    EXPECT_TRUE(Taken()) << i;
  }
}

TEST_F(DisplayWaits, OnlyWhileGraphicsIsOn) {
  EXPECT_TRUE(KeyPressed());
  EXPECT_FALSE(Taken());
  ASSERT_TRUE(DisplayStart(640, 480, RenderCurrent));
  DisplayStop();
  EXPECT_FALSE(DisplayActive());
  EXPECT_EQ(ReadKey(), 13);
  EXPECT_FALSE(Taken());
}

TEST_F(DisplayWaits, AModeChangeShowsTheNewScreen) {
  ASSERT_TRUE(DisplayStart(640, 480, RenderCurrent));
  EXPECT_TRUE(KeyPressed());
  SetScreen(640, 200, true);
  ASSERT_TRUE(DisplayStart(640, 200, RenderCurrent));
  EXPECT_TRUE(KeyPressed());
  testsupport::Image image;
  ASSERT_TRUE(testsupport::ReadPng(shot_, image));
  EXPECT_EQ(image.width, 640);
  EXPECT_EQ(image.height, 200);
  EXPECT_EQ(image.bit_depth, 1);
  EXPECT_EQ(image.At(0, 0), 0xFFFFFFu);
}

TEST_F(DisplayWaits, AScreenshotThatCannotBeWrittenIsOneLineAndTheRunGoesOn) {
  const std::string bad = dir_.File("no/such/folder/shot.png");
  ::setenv("GAINCHART_SCREENSHOT", bad.c_str(), 1);
  ASSERT_TRUE(DisplayStart(640, 480, RenderCurrent));
  testing::internal::CaptureStderr();
  const bool waiting = KeyPressed();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(waiting);
  EXPECT_NE(err.find(bad), std::string::npos) << err;
  EXPECT_NE(err.find("No such file or directory"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST_F(DisplayWaits, AnOwnerThatGivesTooFewPixelsGetsNoScreenshot) {
  ASSERT_TRUE(DisplayStart(640, 480, RenderCurrent));
  Current.pixels.resize(100);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(KeyPressed());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(Taken());
  EXPECT_NE(err.find(shot_), std::string::npos) << err;
}

TEST_F(DisplayWaits, AForcedWindowWithoutADisplayServerIsNoDisplay) {
  ::setenv("GAINCHART_DISPLAY", "window", 1);
  const char* x = std::getenv("DISPLAY");
  const std::string saved_x = x ? x : "";
  const char* w = std::getenv("WAYLAND_DISPLAY");
  const std::string saved_w = w ? w : "";
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(DisplayStart(640, 480, RenderCurrent));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(DisplayActive());
  EXPECT_NE(err.find("no window"), std::string::npos) << err;
  EXPECT_FALSE(MapsSdl());  // not even tried
  if (x) ::setenv("DISPLAY", saved_x.c_str(), 1);
  if (w) ::setenv("WAYLAND_DISPLAY", saved_w.c_str(), 1);
}

TEST_F(DisplayWaits, HeadlessLoadsNoSdlEvenWithADisplayServerNamed) {
  const bool had = std::getenv("DISPLAY") != nullptr;
  if (!had) ::setenv("DISPLAY", ":12345", 1);
  ASSERT_TRUE(DisplayStart(640, 480, RenderCurrent));
  EXPECT_TRUE(KeyPressed());
  EXPECT_FALSE(MapsSdl());
  if (!had) ::unsetenv("DISPLAY");
}

TEST_F(DisplayWaits, RefusesUnusableSizes) {
  for (const auto& [w, h] : {std::pair{0, 480}, {640, -1}, {100000, 10}}) EXPECT_FALSE(DisplayStart(w, h, RenderCurrent));
  EXPECT_FALSE(DisplayStart(640, 480, nullptr));
  EXPECT_FALSE(DisplayActive());
}

}  // namespace
