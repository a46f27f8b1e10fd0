// SPDX-License-Identifier: GPL-2.0-or-later
// How the screenshot writer puts its file into place: a fresh temporary
// name that no planted link can stand in for, renamed (over an old one:
// swapped) into place without a sync, nothing left behind on a failure.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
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
    c.renameat2 = [](int a, const char* f, int b, const char* t, unsigned flags) {
      calls.push_back(flags & RENAME_EXCHANGE ? "swap" : "rename2");
      if (before_swap) std::exchange(before_swap, nullptr)();
      if (fail_swap) {
        errno = fail_swap;
        return -1;
      }
      return real.renameat2(a, f, b, t, flags);
    };
    c.unlinkat = [](int d, const char* n, int f) {
      calls.push_back("unlink");
      if (fail_unlink) {
        errno = fail_unlink;
        return -1;
      }
      return real.unlinkat(d, n, f);
    };
    return c;
  }
  static inline int fail_swap = 0;
  static inline int fail_unlink = 0;
  static inline std::function<void()> before_swap;  // runs once, before the first swap
};

class ScreenshotFile : public testing::Test {
 protected:
  void SetUp() override {
    Seen::calls.clear();
    Seen::temp_names.clear();
    Seen::plant = 0;
    Seen::fail_rename = Seen::fail_swap = Seen::fail_unlink = 0;
    Seen::before_swap = nullptr;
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
  // Sorting puts equal names side by side, so unique returns the end only when it found nothing to
  // drop.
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
  // Writing through the link would have changed this file; a rename replaces the link itself.
  EXPECT_EQ(ReadFile(dir.File("elsewhere")), "keep me");
  EXPECT_FALSE(fs::is_symlink(dir.File("s.png")));
}

std::vector<std::string> Entries(const TempDir& dir) { return testsupport::FolderNames(dir.path); }

// Over an old screenshot the new one is swapped in and the old one's new
// name removed: renamed over a file, it would be written out to the disk
// at once. What shared the old file (a hard link) keeps the old bytes, as
// after a rename; where names cannot be swapped, it is a plain rename.
TEST_F(ScreenshotFile, OverAnOldOneTheNewOneIsSwappedInAndTheOldOneRemoved) {
  const struct {
    int swap_error;
    std::vector<std::string> calls;
  } cases[] = {
      {0, {"swap", "unlink"}},
      {EINVAL, {"swap", "rename"}},
      {ENOENT, {"swap", "rename"}},  // the old one was removed meanwhile
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.swap_error);
    TempDir here;
    here.Write("s.png", std::string("old"));
    ASSERT_EQ(::link(here.File("s.png").c_str(), here.File("shared").c_str()), 0);
    Seen::calls.clear();
    Seen::fail_swap = c.swap_error;
    std::string error;
    ASSERT_TRUE(platform::WriteScreenshot(SmallScreen(), here.File("s.png"), error)) << error;
    EXPECT_EQ(Seen::calls, c.calls);
    testsupport::Image image;
    EXPECT_TRUE(testsupport::ReadPng(here.File("s.png"), image));
    EXPECT_EQ(ReadFile(here.File("shared")), "old");
    EXPECT_EQ(Entries(here), (std::vector<std::string>{"s.png", "shared"}));
  }
}

TEST_F(ScreenshotFile, AFailedRenameGivesItsReasonAndLeavesNothing) {
  const struct {
    int swap_error, rename_error, code;
  } cases[] = {
      {EBUSY, 0, EBUSY},       // the swap itself
      {EINVAL, EBUSY, EBUSY},  // the rename where names cannot be swapped
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.swap_error);
    TempDir here;
    here.Write("s.png", std::string("old"));
    Seen::fail_swap = c.swap_error;
    Seen::fail_rename = c.rename_error;
    std::string error;
    EXPECT_FALSE(platform::WriteScreenshot(SmallScreen(), here.File("s.png"), error));
    EXPECT_THAT(error, HasSubstr("renaming the new file into place"));
    EXPECT_THAT(error, HasSubstr(std::strerror(c.code)));
    EXPECT_EQ(ReadFile(here.File("s.png")), "old");
    EXPECT_EQ(Entries(here), std::vector<std::string>{"s.png"});
  }
}

// A folder put at the path after it was looked at would be swapped out to
// a hidden name; it goes back, and the screenshot fails as a rename over a
// folder does.
TEST_F(ScreenshotFile, AFolderPutAtThePathMeanwhileStaysThere) {
  dir.Write("s.png", std::string("old"));
  Seen::before_swap = [this] {
    fs::remove(dir.File("s.png"));
    fs::create_directory(dir.File("s.png"));
    dir.Write("s.png/inside", std::string("mine"));
  };
  std::string error;
  EXPECT_FALSE(platform::WriteScreenshot(SmallScreen(), dir.File("s.png"), error));
  EXPECT_THAT(error, HasSubstr(std::strerror(EISDIR)));
  EXPECT_EQ(ReadFile(dir.File("s.png/inside")), "mine");
  EXPECT_EQ(Entries(dir), std::vector<std::string>{"s.png"});
}

// The new screenshot is in place, but the old one could not be removed
// from its temporary name: that is said, with the name.
TEST_F(ScreenshotFile, AnOldOneLeftUnderATemporaryNameIsReported) {
  dir.Write("s.png", std::string("old"));
  Seen::fail_unlink = EROFS;
  std::string error;
  EXPECT_FALSE(platform::WriteScreenshot(SmallScreen(), dir.File("s.png"), error));
  const std::vector<std::string> left = Entries(dir);
  ASSERT_EQ(left.size(), 2u);
  EXPECT_THAT(left[0], ::testing::StartsWith(platform::TempPrefix));
  EXPECT_EQ(ReadFile(dir.File(left[0])), "old");
  EXPECT_THAT(error, HasSubstr("removing the old file (it is now " + left[0] + ")"));
  EXPECT_THAT(error, HasSubstr(std::strerror(EROFS)));
  testsupport::Image image;
  EXPECT_TRUE(testsupport::ReadPng(dir.File("s.png"), image));
}

}  // namespace
