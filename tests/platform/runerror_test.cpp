// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include "platform/runtime/ending.h"
#include "platform/runtime/runerror.h"

namespace {

// Checks the text of a runtime error line, with both halves of the site as four hex digits, and
// that cleanups run before the exit, last added first and once only.
TEST(RunError, LineNamesNumberAndSite) {
  EXPECT_EQ(platform::RunErrorLine(205, {0x0001, 0x0002}), "Runtime error 205 at 0001:0002.\r\n");
  EXPECT_EQ(platform::RunErrorLine(100, {0x0002, 0x00AB}), "Runtime error 100 at 0002:00AB.\r\n");
}

bool CleanedUp = false;
void NoteCleanup() {
  CleanedUp = true;
  std::fputs("cleaned up\n", stderr);
}

TEST(RunErrorDeathTest, RunsCleanupsAndExitsWithTheNumber) {
  EXPECT_EXIT(
      {
        platform::AddCleanup(NoteCleanup);
        platform::RunError(207, {1, 2});
      },
      testing::ExitedWithCode(207), "cleaned up");
}

TEST(Ending, CleanupsRunOnceInReverseOrder) {
  static std::string order;
  order.clear();
  platform::AddCleanup([] { order += "a"; });
  platform::AddCleanup([] { order += "b"; });
  platform::RunCleanups();
  platform::RunCleanups();
  EXPECT_EQ(order, "ba");
  // The death test adds NoteCleanup in a child process, so neither this flag nor this process's
  // list sees it.
  EXPECT_FALSE(CleanedUp);
}

}  // namespace
