// SPDX-License-Identifier: GPL-2.0-or-later
// Keys from standard input when no window is open.
#include "platform/keyboard/keyboard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/display/display_interface.h"
#include "tests/support/support.h"

namespace {

using platform::KeyPressed;
using platform::ReadKey;

// Standard input replaced by a pipe the test writes into.
class Keys : public testing::Test {
 protected:
  void SetUp() override {
    platform::UseDisplay(&platform::HeadlessDisplay);
    // TearDown puts this duplicate back on descriptor 0, so the process gets its own standard
    // input again after each test.
    saved_ = ::dup(0);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::dup2(fds[0], 0);
    ::close(fds[0]);
    writer_ = fds[1];
    platform::KeyboardReset();
  }
  void TearDown() override {
    EndInput();
    platform::KeyboardReset();
    ::dup2(saved_, 0);
    ::close(saved_);
    platform::UseDisplay(nullptr);
  }
  // The inputs are a few bytes and fit in the pipe's buffer, so the write returns even when nobody
  // has read yet.
  void Type(const std::string& bytes) {
    ASSERT_EQ(::write(writer_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Setting writer_ to -1 makes a second call do nothing. TearDown calls this again after tests
  // that ended the input themselves, and must not close a number that may since belong to another
  // descriptor.
  void EndInput() {
    if (writer_ >= 0) ::close(writer_);
    writer_ = -1;
  }
  static int Unread() {
    int n = -1;
    ::ioctl(0, FIONREAD, &n);
    return n;
  }
  int saved_ = -1;
  int writer_ = -1;
};

TEST_F(Keys, ReadsOneByteAKeyLineFeedAsEnterThenEnterForever) {
  const struct {
    const char* name;
    // A std::string carries its length, so the zero byte in "dos codes" is sent like the others.
    std::string input;
    // Each list runs past its input: "\n\r\r\n" is four bytes and gives four 13s, one per byte
    // even for a CR LF pair, and the fifth 13 comes from the end of input.
    std::vector<int> keys;
  } cases[] = {
      {"letters", "ab", {'a', 'b', 13, 13}},
      {"line ends", "\n\r\r\n", {13, 13, 13, 13, 13}},
      {"dos codes", std::string("\x1b\x08\x03\x00\xff", 5), {27, 8, 3, 0, 255, 13}},
      {"nothing", "", {13, 13}},
  };
  for (const auto& c : cases) {
    // The fixture has already run SetUp once, so each case first undoes the previous one; the
    // framework's own TearDown undoes the last.
    TearDown();
    SetUp();
    Type(c.input);
    // With the only write end closed, reads past the last byte meet the end of input instead of
    // blocking.
    EndInput();
    std::vector<int> got;
    for (std::size_t i = 0; i < c.keys.size(); ++i) got.push_back(ReadKey());
    EXPECT_EQ(got, c.keys) << c.name;
  }
}

// The first empty test returns at once; the next sleeps until the key comes.
TEST_F(Keys, TheTestRemovesNothing) {
  EXPECT_FALSE(KeyPressed());
  std::thread typist([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Type("k");
  });
  EXPECT_TRUE(KeyPressed());
  typist.join();
  EXPECT_TRUE(KeyPressed());
  EXPECT_EQ(Unread(), 1);  // still in the input, for whoever reads it next
  EXPECT_EQ(ReadKey(), 'k');
  EXPECT_FALSE(KeyPressed());
}

TEST_F(Keys, AtTheEndOfInputAKeyIsAlwaysWaiting) {
  Type("x");
  EndInput();
  EXPECT_TRUE(KeyPressed());
  EXPECT_EQ(ReadKey(), 'x');
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(KeyPressed());
    EXPECT_EQ(ReadKey(), 13);
  }
}

TEST_F(Keys, AReadWaitsForTheKey) {
  std::thread typist([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Type("q");
  });
  EXPECT_EQ(ReadKey(), 'q');
  typist.join();
}

TEST_F(Keys, AReadWaitsForTheEndOfInput) {
  std::thread typist([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EndInput();
  });
  EXPECT_EQ(ReadKey(), 13);
  typist.join();
}

TEST_F(Keys, AKeyTestedInAFileStaysThere) {
  testsupport::TempDir dir;
  dir.Write("in", "zy");
  const int file = ::open(dir.File("in").c_str(), O_RDONLY);
  ::dup2(file, 0);
  ::close(file);
  EXPECT_TRUE(KeyPressed());
  // Seeking by 0 reports the offset, which shows that the test consumed nothing.
  EXPECT_EQ(::lseek(0, 0, SEEK_CUR), 0);
  EXPECT_EQ(ReadKey(), 'z');
  EXPECT_EQ(ReadKey(), 'y');
  EXPECT_TRUE(KeyPressed());
  EXPECT_EQ(ReadKey(), 13);
}

TEST_F(Keys, NoInputAtAllEndsEveryWait) {
  const int null = ::open("/dev/null", O_RDONLY);
  ::dup2(null, 0);
  ::close(null);
  EXPECT_TRUE(KeyPressed());
  EXPECT_EQ(ReadKey(), 13);
  ::close(0);  // closed outright
  // Descriptor 0 stays closed until TearDown duplicates saved_ onto it.
  platform::KeyboardReset();
  EXPECT_TRUE(KeyPressed());
  EXPECT_EQ(ReadKey(), 13);
}

}  // namespace
