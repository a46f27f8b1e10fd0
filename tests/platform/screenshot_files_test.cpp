// SPDX-License-Identifier: GPL-2.0-or-later
// How the screenshot writer puts its file into place: a fresh temporary
// name that no planted link can stand in for, renamed into place without a
// sync, nothing left behind on a failure.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/display/screenshot.h"
#include "platform/runtime/replace_file.h"
#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;
using platform::FileCalls;
using ::testing::HasSubstr;
using testsupport::ReadFile;
using testsupport::TempDir;

platform::Screen SmallScreen() {
  platform::Screen s;
  s.width = 16;
  s.height = 8;
  s.colours = 16;
  s.pixels.Own().assign(16 * 8, 3);
  return s;
}

// What the writer did, through the replace-file module's seam.
struct Seen {
  static inline std::vector<std::string> calls;
  static inline std::vector<std::string> temp_names;
  static inline std::string plant_target;  // links to it are planted at the first names tried
  static inline int plant = 0;
  static inline int fail_rename = 0;
  static inline FileCalls real = FileCalls::Real();
  static FileCalls Calls() {
    FileCalls c = real;
    c.openat = [](int d, const char* n, int f, mode_t m) {
      if (std::string(n).rfind(platform::TempPrefix, 0) == 0) {
        temp_names.push_back(n);
        if (plant > 0 && --plant >= 0) ::symlinkat(plant_target.c_str(), d, n);
      }
      return real.openat(d, n, f, m);
    };
    c.fsync = [](int fd) {
      struct stat st {};
      ::fstat(fd, &st);
      calls.push_back(S_ISDIR(st.st_mode) ? "fsync folder" : "fsync file");
      return real.fsync(fd);
    };
    c.renameat = [](int a, const char* f, int b, const char* t) {
      calls.push_back("rename");
      if (fail_rename) {
        errno = fail_rename;
        return -1;
      }
      return real.renameat(a, f, b, t);
    };
    return c;
  }
};

class ScreenshotFile : public testing::Test {
 protected:
  void SetUp() override {
    Seen::calls.clear();
    Seen::temp_names.clear();
    Seen::plant = 0;
    Seen::fail_rename = 0;
    const FileCalls seen = Seen::Calls();
    platform::UseFileCalls(&seen);
  }
  void TearDown() override { platform::UseFileCalls(nullptr); }
  TempDir dir;
};

TEST_F(ScreenshotFile, PlantedLinksAtItsTemporaryNamesAreNeverFollowed) {
  dir.Write("victim", std::string("keep me"));
  Seen::plant_target = dir.File("victim");
  Seen::plant = 4;
  // The name the writer used to choose, too.
  ASSERT_EQ(::symlink(dir.File("victim").c_str(), (dir.File("s.png") + ".tmp" + std::to_string(::getpid())).c_str()),
            0);
  std::string error;
  ASSERT_TRUE(platform::WriteScreenshot(SmallScreen(), dir.File("s.png"), error)) << error;
  EXPECT_EQ(ReadFile(dir.File("victim")), "keep me");
  EXPECT_EQ(Seen::temp_names.size(), 5u) << "each planted name was passed over";
  testsupport::Image image;
  EXPECT_TRUE(testsupport::ReadPng(dir.File("s.png"), image));
  // Names are not guessable: no two alike.
  std::vector<std::string> names = Seen::temp_names;
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
}

// A screenshot is made anew at every wait: neither it nor its folder is
// synced, it is only renamed into place whole.
TEST_F(ScreenshotFile, TheFileIsRenamedIntoPlaceAndNothingIsSynced) {
  std::string error;
  ASSERT_TRUE(platform::WriteScreenshot(SmallScreen(), dir.File("s.png"), error)) << error;
  EXPECT_EQ(Seen::calls, (std::vector<std::string>{"rename"}));
  struct stat st {};
  ASSERT_EQ(::stat(dir.File("s.png").c_str(), &st), 0);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
}

TEST_F(ScreenshotFile, ALinkAtThePathIsReplacedNotWrittenThrough) {
  dir.Write("elsewhere", std::string("keep me"));
  ASSERT_EQ(::symlink(dir.File("elsewhere").c_str(), dir.File("s.png").c_str()), 0);
  std::string error;
  ASSERT_TRUE(platform::WriteScreenshot(SmallScreen(), dir.File("s.png"), error)) << error;
  EXPECT_EQ(ReadFile(dir.File("elsewhere")), "keep me");
  EXPECT_FALSE(fs::is_symlink(dir.File("s.png")));
}

TEST_F(ScreenshotFile, AFailedRenameGivesItsReasonAndLeavesNothing) {
  dir.Write("s.png", std::string("old"));
  Seen::fail_rename = EBUSY;
  std::string error;
  EXPECT_FALSE(platform::WriteScreenshot(SmallScreen(), dir.File("s.png"), error));
  EXPECT_THAT(error, HasSubstr("renaming the new file into place"));
  EXPECT_THAT(error, HasSubstr(std::strerror(EBUSY)));
  EXPECT_EQ(ReadFile(dir.File("s.png")), "old");
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.path)) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"s.png"});
}

}  // namespace
