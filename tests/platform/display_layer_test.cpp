// The display layer's rules, seen from a fake display installed through the
// display interface: what opens, when the screen is presented, the
// screenshot at the first test or read of a wait, keys through the
// display, and closing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/display/display.h"
#include "platform/keyboard/keyboard.h"
#include "platform/runtime/ending.h"
#include "tests/platform/fake_display.h"
#include "tests/support/support.h"

namespace {

using namespace platform;
using fakedisplay::Fake;

// Stands for the program's drawing: tests change its pixels, and the layer sees the change when it
// next calls RenderCurrent.
Screen Current;
void RenderCurrent(Screen& screen) { screen = Current; }

// Standard input at its end (a wait on it ends at once), screenshots into a
// temporary folder, the display the test installs.
class DisplayLayer : public testing::Test {
 protected:
  void SetUp() override {
    // Descriptor 0 belongs to the whole process, so a duplicate is kept for TearDown to put back.
    saved_stdin_ = ::dup(0);
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    ::close(null);
    ::setenv("GAINCHART_SCREENSHOT", shot_.c_str(), 1);
    ::unsetenv("GAINCHART_SCREENSHOT_SCALE");
    KeyboardReset();
    // The fake's record is global. A fresh one clears the counters, the queued keys and the refuse
    // and gone switches of the test before.
    Fake = fakedisplay::Log{};
    Current = Screen{};
    Current.width = 64;
    Current.height = 20;
    Current.two_colour = true;
    Current.foreground = 14;
    Current.aspect_x = 5;
    Current.aspect_y = 12;
    Current.pixels.assign(64 * 20, 0);
  }
  void TearDown() override {
    // The display is stopped while it is still installed, and only then is it withdrawn.
    DisplayStop();
    InstallDisplay(nullptr);
    KeyboardReset();
    ::unsetenv("GAINCHART_SCREENSHOT");
    ::dup2(saved_stdin_, 0);
    ::close(saved_stdin_);
  }
  bool Taken() {  // whether a screenshot was written since the last call
    const bool there = testsupport::FileExists(shot_);
    // Removing the file makes the next call report only a screenshot written after this one.
    std::remove(shot_.c_str());
    return there;
  }
  // Members are initialised in the order they are declared, so dir_ has to stand before shot_,
  // which is built from it.
  testsupport::TempDir dir_;
  std::string shot_ = dir_.File("shot.png");
  int saved_stdin_ = -1;
};

// DisplayStart is given only a width and height. The aspect, two_colour and foreground that the
// fake records at opening come from Current, so the layer has to render before it opens the
// display.
TEST_F(DisplayLayer, TheInstalledDisplayOpensForcedWithTheScreensShape) {
  ::setenv("GAINCHART_DISPLAY", "headless", 1);  // a test's display wins over the settings
  InstallDisplay(&fakedisplay::FakeDisplay);
  ASSERT_TRUE(DisplayStart(64, 20, RenderCurrent));
  ::unsetenv("GAINCHART_DISPLAY");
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

// A wait runs from the first test or read up to the read that takes a key. The two tests and the
// read of 'a' are one wait with one screenshot; the read of 'b' has no test before it and is a
// wait of its own.
TEST_F(DisplayLayer, TheScreenshotAtTheFirstWaitAndAgainAfterAKeyIsTaken) {
  InstallDisplay(&fakedisplay::FakeDisplay);
  ASSERT_TRUE(DisplayStart(64, 20, RenderCurrent));
  EXPECT_FALSE(Taken()) << "no screenshot before a wait";
  Fake.keys = {'a', 'b'};
  EXPECT_TRUE(KeyPressed());
  EXPECT_TRUE(Taken());
  EXPECT_TRUE(KeyPressed());
  EXPECT_FALSE(Taken()) << "the tests of one wait write one screenshot";
  EXPECT_EQ(ReadKey(), 'a');
  EXPECT_FALSE(Taken()) << "the read that ends the wait belongs to it";
  EXPECT_EQ(ReadKey(), 'b');
  EXPECT_TRUE(Taken()) << "a new wait";
  testsupport::Image image;
  Fake.keys = {'c'};
  // Set before the read, so the picture must hold it: pixel 3 takes foreground 14, which is
  // 0xFFFF55, and its neighbour stays black.
  Current.pixels[3] = 1;
  EXPECT_EQ(ReadKey(), 'c');
  ASSERT_TRUE(testsupport::ReadPng(shot_, image));
  EXPECT_EQ(image.width, 64);
  EXPECT_EQ(image.height, 20);
  EXPECT_EQ(image.At(3, 0), 0xFFFF55u) << "the screen as drawn when the wait started";
  EXPECT_EQ(image.At(4, 0), 0x000000u);
}

TEST_F(DisplayLayer, APresentAfterDrawingAndNoneForAnUnchangedScreen) {
  InstallDisplay(&fakedisplay::FakeDisplay);
  ASSERT_TRUE(DisplayStart(64, 20, RenderCurrent));
  ASSERT_EQ(Fake.presents, 1);
  DisplayRefresh();
  EXPECT_EQ(Fake.presents, 1) << "nothing drawn, nothing sent";
  // Index 64 * 19 + 63 = 1279 is the last pixel of the screen, so a comparison that stopped early
  // would miss the change.
  Current.pixels[64 * 19 + 63] = 1;
  DisplayRefresh();
  EXPECT_EQ(Fake.presents, 2);
  ASSERT_EQ(Fake.shown.pixels.size(), Current.pixels.size());
  EXPECT_EQ(Fake.shown.pixels[64 * 19 + 63], 1);
  Fake.keys = {13};
  EXPECT_EQ(ReadKey(), 13);
  EXPECT_EQ(Fake.presents, 2) << "the wait found the screen shown already";
}

// The timeout given to the fake tells how a test waits: 0 only looks, -1 sleeps without limit and
// a positive value sleeps briefly. Without the sleep, a program that loops on KeyPressed would
// keep the processor busy.
TEST_F(DisplayLayer, ATestLoopSleepsInTheDisplaysWaitUntilSomethingHappens) {
  InstallDisplay(&fakedisplay::FakeDisplay);
  ASSERT_TRUE(DisplayStart(64, 20, RenderCurrent));
  EXPECT_FALSE(KeyPressed());
  EXPECT_EQ(Fake.last_timeout, 0) << "the first test only looks";
  EXPECT_EQ(Fake.last_wake_fd, EndingWakeFd()) << "a signal that ends the run wakes the wait";
  Fake.keys = {'k'};
  EXPECT_TRUE(KeyPressed());
  EXPECT_EQ(Fake.last_timeout, -1) << "an unchanged screen: the second test sleeps until a key";
  EXPECT_TRUE(KeyPressed());  // the key stays until read
  EXPECT_EQ(ReadKey(), 'k');
  // This test opens a new wait after the read of 'k', so the one after the drawing is its second
  // and may sleep.
  EXPECT_FALSE(KeyPressed());
  Current.pixels[0] = 1;  // drawn between two tests
  const int presents = Fake.presents;
  EXPECT_FALSE(KeyPressed());
  EXPECT_GT(Fake.last_timeout, 0) << "a screen that changed keeps the loop's short sleeps";
  EXPECT_EQ(Fake.presents, presents + 1);
}

// A DOS extended key arrives as a 0 followed by its scan code, so 0 and 59 are one key, F1, taken
// by two reads. The zero must not be dropped or taken for no key.
TEST_F(DisplayLayer, ExtendedKeysComeInOrder) {
  InstallDisplay(&fakedisplay::FakeDisplay);
  ASSERT_TRUE(DisplayStart(64, 20, RenderCurrent));
  Fake.keys = {0, 59, 27, 13};
  for (int expected : {0, 59, 27, 13}) EXPECT_EQ(ReadKey(), expected);
}

TEST_F(DisplayLayer, ClosedByTheUserTheRunGoesOnHeadlessAndEveryWaitEnds) {
  InstallDisplay(&fakedisplay::FakeDisplay);
  ASSERT_TRUE(DisplayStart(64, 20, RenderCurrent));
  Fake.gone = true;
  EXPECT_EQ(ReadKey(), 3) << "a closed window reads as Ctrl-C";
  EXPECT_EQ(Fake.closes, 1);
  EXPECT_STREQ(DisplayName(), "headless");
  // The count is kept to show that later tests and reads answer by themselves, without another
  // call to the fake's wait.
  const int waits = Fake.waits;
  EXPECT_TRUE(KeyPressed());
  EXPECT_EQ(ReadKey(), 3);
  EXPECT_EQ(Fake.waits, waits) << "a closed display is not asked again";
  // Graphics stays on after the user closes the window; only the display behind it has changed to
  // the headless one.
  EXPECT_TRUE(DisplayActive());
  // The closing is remembered across a stop and a new start, so the number of opens stays at 1 and
  // reads still give 3.
  DisplayStop();
  ASSERT_TRUE(DisplayStart(64, 20, RenderCurrent));
  EXPECT_EQ(Fake.opens, 1) << "a window the user closed does not open again";
  EXPECT_EQ(ReadKey(), 3);
}

TEST_F(DisplayLayer, StopAndEveryEndingCloseTheDisplayOnce) {
  InstallDisplay(&fakedisplay::FakeDisplay);
  ASSERT_TRUE(DisplayStart(64, 20, RenderCurrent));
  DisplayStop();
  EXPECT_EQ(Fake.closes, 1);
  EXPECT_FALSE(DisplayActive());
  EXPECT_STREQ(DisplayName(), "");
  EXPECT_FALSE(DisplayGivesKeys());
  DisplayStop();
  EXPECT_EQ(Fake.closes, 1);
  // A new start gives the cleanups an open display to close, which brings the count from 1 to 2.
  ASSERT_TRUE(DisplayStart(64, 20, RenderCurrent));
  RunCleanups();
  EXPECT_EQ(Fake.closes, 2);
  EXPECT_FALSE(DisplayActive());
}

// DisplayCanBeHad answers without opening: after it says yes, opens is still 0 and no display is
// active. KeyPressed is true here because standard input is at its end.
TEST_F(DisplayLayer, ARefusingDisplayIsNoDisplay) {
  InstallDisplay(&fakedisplay::FakeDisplay);
  Fake.refuse = true;
  EXPECT_FALSE(DisplayCanBeHad(64, 20, RenderCurrent));
  EXPECT_FALSE(DisplayStart(64, 20, RenderCurrent));
  EXPECT_FALSE(DisplayActive());
  EXPECT_TRUE(KeyPressed());
  EXPECT_FALSE(Taken()) << "no screenshot without graphics";
  Fake.refuse = false;
  EXPECT_TRUE(DisplayCanBeHad(64, 20, RenderCurrent));
  EXPECT_FALSE(DisplayActive()) << "asked, not shown";
  EXPECT_EQ(Fake.opens, 0);
}

// Such a display leaves the keys to standard input, so starting it presents nothing. Each test
// then presents what has changed, while the screenshot is still written once for the wait.
TEST_F(DisplayLayer, WithoutKeysOfItsOwnTheFirstPictureWaitsForTheFirstWait) {
  InstallDisplay(&fakedisplay::FakeStdinDisplay);
  ASSERT_TRUE(DisplayStart(64, 20, RenderCurrent));
  EXPECT_FALSE(DisplayGivesKeys());
  EXPECT_EQ(Fake.presents, 0) << "no blank picture first";
  EXPECT_TRUE(KeyPressed());  // standard input at its end
  EXPECT_EQ(Fake.presents, 1);
  EXPECT_TRUE(Taken());
  Current.pixels[5] = 1;  // drawn while the loop goes on
  EXPECT_TRUE(KeyPressed());
  EXPECT_EQ(Fake.presents, 2) << "the wait shows what was drawn since";
  EXPECT_EQ(Fake.shown.pixels[5], 1);
  EXPECT_FALSE(Taken());
  EXPECT_EQ(ReadKey(), 13);
  EXPECT_EQ(Fake.waits, 0) << "keys came from standard input";
}

}  // namespace
