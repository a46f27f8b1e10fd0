// SPDX-License-Identifier: GPL-2.0-or-later
// The display choice, the palette, screenshots at key waits (headless), and
// the display layer's rules with a fake display.
#include "platform/display/display.h"
#include "platform/display/display_keys.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/keyboard/keyboard.h"
#include "platform/runtime/ending.h"
#include "tests/platform/fake_display.h"
#include "tests/support/support.h"

namespace {

using namespace platform;
using fakedisplay::Fake;

// Checks how a display is chosen and driven: the choice from the environment, the colours, the
// rules for a screen's pixels, and what happens on screen and on disk while a program waits for a
// key. The wait tests start a display with RenderCurrent, which hands over the global Current,
// then call KeyPressed and ReadKey and look for a screenshot file. DisplayWaits runs headless with
// standard input at its end; DisplayLayer adds an installed fake that logs its calls in Fake.
// Display, keyboard and environment are process-wide, so the fixtures put them back after each
// test.
TEST(ChooseDisplay, FromTheSettingAndTheDisplayServer) {
  // An empty server name counts as none, and an empty or unknown setting counts as no setting, so
  // "sdl" gives a window only where a server is named. "window" asks for a window even with no
  // server, which leaves the failure to the start.
  const struct {
    const char *setting, *x, *wayland;
    DisplayChoice choice;
  } cases[] = {
      {nullptr, nullptr, nullptr, DisplayChoiceHeadless},     {nullptr, ":0", nullptr, DisplayChoiceWindow},
      {nullptr, nullptr, "wayland-0", DisplayChoiceWindow},   {nullptr, "", "", DisplayChoiceHeadless},
      {"headless", ":0", "wayland-0", DisplayChoiceHeadless}, {"window", nullptr, nullptr, DisplayChoiceWindowOnly},
      {"window", ":0", nullptr, DisplayChoiceWindowOnly},     {"", ":0", nullptr, DisplayChoiceWindow},
      {"sdl", nullptr, nullptr, DisplayChoiceHeadless},       {"sdl", ":1", nullptr, DisplayChoiceWindow},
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
  // From 16 to 231 the index is 16 + 36r + 6g + b with levels 0 to 5: 21 has b = 5, pure blue, and
  // 196 = 16 + 36 x 5 is pure red.
  EXPECT_EQ(PaletteRgb(21), 0x0000FFu);
  EXPECT_EQ(PaletteRgb(196), 0xFF0000u);
  EXPECT_EQ(PaletteRgb(231), 0xFFFFFFu);
  // The greys rise by 10 from 8: index 255 is step 23, 8 + 230 = 238, or 0xEE.
  EXPECT_EQ(PaletteRgb(232), 0x080808u);
  EXPECT_EQ(PaletteRgb(255), 0xEEEEEEu);
  // Only the low eight bits of an index count, so 260 is colour 4 and -1 is colour 255.
  EXPECT_EQ(PaletteRgb(256 + 4), PaletteRgb(4));
  EXPECT_EQ(PaletteRgb(-1), PaletteRgb(255));
}

// A screen is usable only when its size is sane and the pixels it is read
// from, its own or lent ones, cover it; lent pixels are read in place of
// its own, however many those are.
TEST(Screen, UsableOnlyWhenThePixelsItIsReadFromCoverIt) {
  // Static, so it outlives each Screen that borrows it.
  static const std::uint8_t owners[64 * 64] = {};
  const struct {
    int width, height;
    std::size_t own, lent;  // how many pixels; lent 0: none lent
    bool usable;
  } cases[] = {
      {64, 64, 64 * 64, 0, true},
      {64, 64, 64 * 64 - 1, 0, false},
      {64, 64, 0, 64 * 64, true},
      {64, 64, 0, 64 * 64 - 1, false},
      {64, 64, 64 * 64, 64 * 64 - 1, false},  // lent ones are read, not the own ones
      {32, 64, 0, 64 * 64, true},
      {0, 64, 64 * 64, 0, false},
      {64, -1, 0, 64 * 64, false},
      {MaxScreenSide + 1, 1, 0, 64 * 64, false},
      {1, MaxScreenSide + 1, 64 * 64, 0, false},
  };
  for (const auto& c : cases) {
    Screen screen;
    screen.width = c.width;
    screen.height = c.height;
    screen.pixels.Own().assign(c.own, 1);
    // Lending is skipped for 0, because once pixels are lent, even too few, they are judged in
    // place of the screen's own.
    if (c.lent) screen.pixels.Lend({owners, c.lent});
    EXPECT_EQ(ScreenUsable(screen), c.usable) << c.width << "x" << c.height << " own " << c.own << " lent " << c.lent;
    EXPECT_EQ(screen.pixels.View().size(), c.lent ? c.lent : c.own);
  }
}

// Lent pixels are the owner's until a copy is made: a copy owns them, and
// writing a screen's own pixels lets the lent ones go.
TEST(Screen, ACopyOwnsItsPixelsAndWritingLetsTheLentOnesGo) {
  std::uint8_t owners[4] = {1, 2, 3, 4};
  Screen lent;
  lent.width = 2;
  lent.height = 2;
  lent.pixels.Lend(owners);
  // Copy construction and copy assignment are separate operations, and each must copy the lent
  // pixels instead of the reference to them. The owner's later write of 9 shows through lent but
  // not through either copy.
  Screen kept = lent;
  Screen assigned;
  assigned = lent;
  owners[0] = 9;  // the owner draws again
  EXPECT_EQ(lent.pixels.View()[0], 9);
  EXPECT_EQ(kept.pixels.View()[0], 1);
  EXPECT_EQ(assigned.pixels.View()[0], 1);
  EXPECT_NE(kept.pixels.View().data(), owners);
  // The reference makes the next line a self-assignment; a copy that emptied its target before
  // reading the source would lose the pixels here.
  const Screen& same = assigned;
  assigned = same;  // a copy onto itself keeps the pixels
  EXPECT_EQ(assigned.pixels.View().size(), 4u);
  EXPECT_EQ(assigned.pixels.View()[3], 4);
  // Asking for the own pixels is what drops the lent ones, so the sevens go to the screen's own
  // storage and the view moves there.
  lent.pixels.Own().assign(4, 7);
  EXPECT_EQ(lent.pixels.View().data(), lent.pixels.Own().data());
  EXPECT_EQ(lent.pixels.View()[0], 7);
  EXPECT_EQ(owners[0], 9) << "the owner's pixels are never written";
}

// The picture the tests draw on. A change to it reaches the display only when the display layer
// next calls RenderCurrent.
Screen Current;
void RenderCurrent(Screen& screen) { screen = Current; }

// Replaces Current as a whole, so foreground and aspect return to their defaults, and fills it
// with colour 3.
void SetScreen(int width, int height, bool two_colour) {
  Current = Screen{};
  Current.width = width;
  Current.height = height;
  Current.two_colour = two_colour;
  Current.pixels.Own().assign(static_cast<std::size_t>(width) * height, 3);
}

// Looks for the SDL library among the files mapped into this process, which is Linux's own record
// of what was loaded. A library mapped by an earlier test in the same process would be found too.
bool MapsSdl() { return testsupport::ReadFile("/proc/self/maps").find("libSDL2") != std::string::npos; }

// Headless, standard input at its end (every wait ends at once), screenshots
// into a temporary folder.
class DisplayWaits : public testing::Test {
 protected:
  void SetUp() override {
    // A duplicate keeps the real standard input open while descriptor 0 is pointed at /dev/null,
    // where each read reports the end at once.
    saved_stdin_ = ::dup(0);
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    ::close(null);
    ::setenv("GAINCHART_DISPLAY", "headless", 1);
    ::setenv("GAINCHART_SCREENSHOT", shot_.c_str(), 1);
    // Drops keyboard state from before the switch of standard input, such as a wait still open
    // from another test.
    KeyboardReset();
    SetScreen(640, 480, false);
  }
  void TearDown() override {
    // The display is stopped while the settings it was started under are still in force; the
    // environment and standard input are put back after that.
    DisplayStop();
    KeyboardReset();
    ::unsetenv("GAINCHART_SCREENSHOT");
    ::unsetenv("GAINCHART_DISPLAY");
    ::dup2(saved_stdin_, 0);
    ::close(saved_stdin_);
  }
  bool Taken() {  // whether a screenshot was written since the last call
    const bool there = testsupport::FileExists(shot_);
    // Removing the file makes the next call tell of newer screenshots only. When there is no file
    // the removal simply fails, and that is ignored.
    std::remove(shot_.c_str());
    return there;
  }
  // Must be declared before shot_, whose initialiser asks it for a path.
  testsupport::TempDir dir_;
  std::string shot_ = dir_.File("shot.png");
  int saved_stdin_ = -1;
};

// A wait opens at the first KeyPressed or ReadKey and closes with a ReadKey. Only the opening call
// writes the screenshot, so a loop of tests and the read after it give one file.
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
  // With no test before it, each read opens and closes a wait of its own, so each writes a file.
  // At the end of input a read gives 13, the Enter key.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ReadKey(), 13);
    EXPECT_TRUE(Taken()) << i;
  }
}

TEST_F(DisplayWaits, OnlyWhileGraphicsIsOn) {
  // With input at its end the keyboard answers the same with or without graphics; only the
  // screenshot depends on a started display.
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
  // Started again with no stop between. No key was read, so the old wait is still open, yet the
  // new mode must get a screenshot of its own, which replaces the first file.
  ASSERT_TRUE(DisplayStart(640, 200, RenderCurrent));
  EXPECT_TRUE(KeyPressed());
  testsupport::Image image;
  ASSERT_TRUE(testsupport::ReadPng(shot_, image));
  EXPECT_EQ(image.width, 640);
  EXPECT_EQ(image.height, 200);
  EXPECT_EQ(image.bit_depth, 1);
  // In a two-colour screen any pixel other than 0 is lit, so the 3 comes out as the default
  // foreground, white, and not as colour 3 of the palette.
  EXPECT_EQ(image.At(0, 0), 0xFFFFFFu);
}

TEST_F(DisplayWaits, AScreenshotThatCannotBeWrittenIsOneLineAndTheRunGoesOn) {
  const std::string bad = dir_.File("no/such/folder/shot.png");
  ::setenv("GAINCHART_SCREENSHOT", bad.c_str(), 1);
  ASSERT_TRUE(DisplayStart(640, 480, RenderCurrent));
  testing::internal::CaptureStderr();
  // The result is kept and checked after the capture ends, so that a failure message is not
  // swallowed with the captured text.
  const bool waiting = KeyPressed();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(waiting);
  EXPECT_NE(err.find(bad), std::string::npos) << err;
  EXPECT_NE(err.find("No such file or directory"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST_F(DisplayWaits, AnOwnerThatGivesTooFewPixelsGetsNoScreenshot) {
  ASSERT_TRUE(DisplayStart(640, 480, RenderCurrent));
  // The start succeeded with a full screen; now 100 pixels stand for 640 x 480 = 307200. The
  // screen is checked again when it is rendered, and the message names the file that was not
  // written.
  Current.pixels.Own().resize(100);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(KeyPressed());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(Taken());
  EXPECT_NE(err.find(shot_), std::string::npos) << err;
}

TEST_F(DisplayWaits, AForcedWindowWithoutADisplayServerIsNoDisplay) {
  ::setenv("GAINCHART_DISPLAY", "window", 1);
  const char* x = std::getenv("DISPLAY");
  // The value is copied because the pointer from getenv may not be used once the variable is
  // unset. Afterwards x serves only to tell whether there was a value to put back.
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
  // The name need not belong to a running server: the headless setting decides before any server
  // is asked. It is set only if none was there, so a real one is left alone.
  if (!had) ::setenv("DISPLAY", ":12345", 1);
  ASSERT_TRUE(DisplayStart(640, 480, RenderCurrent));
  EXPECT_TRUE(KeyPressed());
  EXPECT_FALSE(MapsSdl());
  if (!had) ::unsetenv("DISPLAY");
}

TEST_F(DisplayWaits, RefusesUnusableSizes) {
  // Zero, negative and oversized sides are refused, as is a missing render function, and a refused
  // start leaves no display active.
  for (const auto& [w, h] : {std::pair{0, 480}, {640, -1}, {100000, 10}})
    EXPECT_FALSE(DisplayStart(w, h, RenderCurrent));
  EXPECT_FALSE(DisplayStart(640, 480, nullptr));
  EXPECT_FALSE(DisplayActive());
}

// The display layer's rules seen from a fake display installed through the
// display interface (it wins over the settings): what opens, when the
// screen is presented, the screenshot at the first test or read of a wait,
// keys through the display, and closing.
class DisplayLayer : public DisplayWaits {
 protected:
  void SetUp() override {
    // The base setup comes first because it fills Current with a 640 x 480 screen, which is then
    // replaced by a small one with an unusual aspect and foreground, so that defaults cannot pass
    // for values handed on.
    DisplayWaits::SetUp();
    Fake = fakedisplay::Log{};
    Current = Screen{};
    Current.width = 64;
    Current.height = 20;
    Current.two_colour = true;
    Current.foreground = 14;
    Current.aspect_x = 5;
    Current.aspect_y = 12;
    Current.pixels.Own().assign(64 * 20, 0);
  }
  void TearDown() override {
    // Stops the display while the fake is still installed, so the close reaches it before it is
    // taken away.
    DisplayWaits::TearDown();
    UseDisplay(nullptr);
  }
};

TEST_F(DisplayLayer, TheInstalledDisplayOpensForcedWithTheScreensShape) {
  UseDisplay(&fakedisplay::FakeDisplay);  // GAINCHART_DISPLAY=headless is set
  ASSERT_TRUE(DisplayStart(64, 20, RenderCurrent));
  EXPECT_STREQ(DisplayName(), "fake");
  EXPECT_EQ(Fake.opens, 1);
  EXPECT_TRUE(Fake.forced);
  EXPECT_EQ(Fake.first.width, 64);
  EXPECT_EQ(Fake.first.height, 20);
  EXPECT_EQ(Fake.first.aspect_x, 5);
  EXPECT_EQ(Fake.first.aspect_y, 12);
  EXPECT_TRUE(Fake.first.two_colour);
  EXPECT_EQ(Fake.first.foreground, 14);
  EXPECT_EQ(Fake.presents, 1) << "a display with a window of its own shows the screen from the start";
  ASSERT_TRUE(DisplayStart(64, 20, RenderCurrent));  // a mode change while started opens nothing new
  EXPECT_EQ(Fake.opens, 1);
  EXPECT_TRUE(DisplayGivesKeys());
}

TEST_F(DisplayLayer, TheScreenshotAtTheFirstWaitAndAgainAfterAKeyIsTaken) {
  UseDisplay(&fakedisplay::FakeDisplay);
  // Opening presents the screen but is not a wait, so no file is written yet.
  ASSERT_TRUE(DisplayStart(64, 20, RenderCurrent));
  EXPECT_FALSE(Taken()) << "no screenshot before a wait";
  Fake.keys = {'a', 'b'};
  EXPECT_TRUE(KeyPressed());
  EXPECT_TRUE(Taken());
  EXPECT_TRUE(KeyPressed());
  EXPECT_FALSE(Taken()) << "the tests of one wait write one screenshot";
  EXPECT_EQ(ReadKey(), 'a');
  EXPECT_FALSE(Taken()) << "the read that ends the wait belongs to it";
  // The read of 'a' closed the first wait, so this read opens a second one and writes again,
  // although 'b' was already queued.
  EXPECT_EQ(ReadKey(), 'b');
  EXPECT_TRUE(Taken()) << "a new wait";
  testsupport::Image image;
  Fake.keys = {'c'};
  // Drawn after the last wait closed, so the new file must show it: pixel 3 of the top row in
  // foreground 14, yellow, and its neighbour black.
  Current.pixels.Own()[3] = 1;
  EXPECT_EQ(ReadKey(), 'c');
  ASSERT_TRUE(testsupport::ReadPng(shot_, image));
  EXPECT_EQ(image.width, 64);
  EXPECT_EQ(image.height, 20);
  EXPECT_EQ(image.At(3, 0), 0xFFFF55u) << "the screen as drawn when the wait started";
  EXPECT_EQ(image.At(4, 0), 0x000000u);
}

TEST_F(DisplayLayer, APresentAfterDrawingAndNoneForAnUnchangedScreen) {
  UseDisplay(&fakedisplay::FakeDisplay);
  ASSERT_TRUE(DisplayStart(64, 20, RenderCurrent));
  ASSERT_EQ(Fake.presents, 1);
  DisplayRefresh();
  EXPECT_EQ(Fake.presents, 1) << "nothing drawn, nothing sent";
  // This is the last pixel, 64 x 19 + 63 = 1279 of 1280, so a comparison of old and new screen
  // that stops short would miss the change.
  Current.pixels.Own()[64 * 19 + 63] = 1;
  DisplayRefresh();
  EXPECT_EQ(Fake.presents, 2);
  ASSERT_EQ(Fake.shown.pixels.View().size(), Current.pixels.View().size());
  EXPECT_EQ(Fake.shown.pixels.View()[64 * 19 + 63], 1);
  Fake.keys = {13};
  EXPECT_EQ(ReadKey(), 13);
  EXPECT_EQ(Fake.presents, 2) << "the wait found the screen shown already";
}

TEST_F(DisplayLayer, ATestLoopSleepsInTheDisplaysWaitUntilSomethingHappens) {
  UseDisplay(&fakedisplay::FakeDisplay);
  ASSERT_TRUE(DisplayStart(64, 20, RenderCurrent));
  // The fake has no key queued, so the timeout of 0 shows a single look that does not block. A
  // program that tests once and goes on drawing is not held up.
  EXPECT_FALSE(KeyPressed());
  EXPECT_EQ(Fake.last_timeout, 0) << "the first test only looks";
  EXPECT_EQ(Fake.last_wake_fd, EndingWakeFd()) << "a signal that ends the run wakes the wait";
  Fake.keys = {'k'};
  EXPECT_TRUE(KeyPressed());
  // A second test with nothing drawn between marks an idle loop, so it may sleep without limit
  // instead of spinning. Only a key or the wake descriptor then ends the sleep.
  EXPECT_EQ(Fake.last_timeout, -1) << "an unchanged screen: the second test sleeps until a key";
  EXPECT_TRUE(KeyPressed());  // the key stays until read
  EXPECT_EQ(ReadKey(), 'k');
  EXPECT_FALSE(KeyPressed());
  Current.pixels.Own()[0] = 1;  // drawn between two tests
  const int presents = Fake.presents;
  EXPECT_FALSE(KeyPressed());
  // Something was drawn since the last test, so the program may be animating: the sleep must have
  // a limit, or the next picture would hang until a key came.
  EXPECT_GT(Fake.last_timeout, 0) << "a screen that changed keeps the loop's short sleeps";
  EXPECT_EQ(Fake.presents, presents + 1);
}

TEST_F(DisplayLayer, ExtendedKeysComeInOrder) {
  UseDisplay(&fakedisplay::FakeDisplay);
  ASSERT_TRUE(DisplayStart(64, 20, RenderCurrent));
  // An extended key arrives as two reads, 0 and then its scan code, here 59 for F1. Losing the
  // order would turn the second half into an ordinary character.
  Fake.keys = {0, 59, 27, 13};
  for (int expected : {0, 59, 27, 13}) EXPECT_EQ(ReadKey(), expected);
}

TEST_F(DisplayLayer, ClosedByTheUserTheRunGoesOnHeadlessAndEveryWaitEnds) {
  UseDisplay(&fakedisplay::FakeDisplay);
  ASSERT_TRUE(DisplayStart(64, 20, RenderCurrent));
  // The close is noticed inside the wait, which then ends with 3 and closes the fake, and the
  // layer goes on as headless.
  Fake.gone = true;
  EXPECT_EQ(ReadKey(), 3) << "a closed window reads as Ctrl-C";
  EXPECT_EQ(Fake.closes, 1);
  EXPECT_STREQ(DisplayName(), "headless");
  // Counted after the close, so the equality below shows that later tests and reads are answered
  // without asking the display.
  const int waits = Fake.waits;
  EXPECT_TRUE(KeyPressed());
  EXPECT_EQ(ReadKey(), 3);
  EXPECT_EQ(Fake.waits, waits) << "a closed display is not asked again";
  EXPECT_TRUE(DisplayActive());
  DisplayStop();
  // That the user closed the window is remembered across a stop: the start succeeds, but headless,
  // and reads still give 3.
  ASSERT_TRUE(DisplayStart(64, 20, RenderCurrent));
  EXPECT_EQ(Fake.opens, 1) << "a window the user closed does not open again";
  EXPECT_EQ(ReadKey(), 3);
}

TEST_F(DisplayLayer, StopAndEveryEndingCloseTheDisplayOnce) {
  UseDisplay(&fakedisplay::FakeDisplay);
  ASSERT_TRUE(DisplayStart(64, 20, RenderCurrent));
  DisplayStop();
  EXPECT_EQ(Fake.closes, 1);
  EXPECT_FALSE(DisplayActive());
  EXPECT_STREQ(DisplayName(), "");
  EXPECT_FALSE(DisplayGivesKeys());
  // A second stop finds nothing open and must not reach the display again.
  DisplayStop();
  EXPECT_EQ(Fake.closes, 1);
  ASSERT_TRUE(DisplayStart(64, 20, RenderCurrent));
  // Ending the run goes through the registered cleanups, which close the display without a call to
  // DisplayStop. The count goes from 1 to 2, one close for each open.
  RunCleanups();
  EXPECT_EQ(Fake.closes, 2);
  EXPECT_FALSE(DisplayActive());
}

TEST_F(DisplayLayer, ARefusingDisplayIsNoDisplay) {
  UseDisplay(&fakedisplay::FakeDisplay);
  Fake.refuse = true;
  EXPECT_FALSE(DisplayCanBeHad(64, 20, RenderCurrent));
  EXPECT_FALSE(DisplayStart(64, 20, RenderCurrent));
  EXPECT_FALSE(DisplayActive());
  // The answer comes from standard input, which is at its end, since no display is there to give
  // keys.
  EXPECT_TRUE(KeyPressed());
  EXPECT_FALSE(Taken()) << "no screenshot without graphics";
  Fake.refuse = false;
  // Asking only finds out whether a start would work. The fake's count of opens stays 0, so
  // neither the question nor the refused start opened anything.
  EXPECT_TRUE(DisplayCanBeHad(64, 20, RenderCurrent));
  EXPECT_FALSE(DisplayActive()) << "asked, not shown";
  EXPECT_EQ(Fake.opens, 0);
}

TEST_F(DisplayLayer, WithoutKeysOfItsOwnTheFirstPictureWaitsForTheFirstWait) {
  // This fake leaves the keys to standard input, so the layer cannot sleep in its wait and holds
  // back the first picture until the program has drawn and asks for a key.
  UseDisplay(&fakedisplay::FakeStdinDisplay);
  ASSERT_TRUE(DisplayStart(64, 20, RenderCurrent));
  EXPECT_FALSE(DisplayGivesKeys());
  EXPECT_EQ(Fake.presents, 0) << "no blank picture first";
  EXPECT_TRUE(KeyPressed());  // standard input at its end
  EXPECT_EQ(Fake.presents, 1);
  EXPECT_TRUE(Taken());
  Current.pixels.Own()[5] = 1;  // drawn while the loop goes on
  EXPECT_TRUE(KeyPressed());
  // Presenting and taking screenshots follow different rules: each test in the loop shows a
  // changed screen, while the file stays the one from the start of the wait.
  EXPECT_EQ(Fake.presents, 2) << "the wait shows what was drawn since";
  EXPECT_EQ(Fake.shown.pixels.View()[5], 1);
  EXPECT_FALSE(Taken());
  EXPECT_EQ(ReadKey(), 13);
  EXPECT_EQ(Fake.waits, 0) << "keys came from standard input";
}

}  // namespace
