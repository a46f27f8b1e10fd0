// SPDX-License-Identifier: GPL-2.0-or-later
// --help and --version answer before any file is touched; other arguments
// are ignored as before.
#include <gtest/gtest.h>

#include "tests/support/support.h"

namespace {

using testsupport::RunProgram;

void LayOutSampleFolder(const testsupport::TempDir& dir) {
  // The folder holds the files of both programs, so a missing screenshot cannot be blamed on
  // missing input.
  for (const char* name : {"gbw.cfg", "evday.dat"}) dir.CopySample(name);
  for (const char* name : {"EGAVGA.BGI", "SANS.CHR", "GOTH.CHR", "4x6.fon", "8x8.FON", "Error.msg"})
    dir.CopyShare(name);
}

TEST(StandardOptions, HelpAndVersionTouchNoFile) {
  testsupport::TempDir dir;
  LayOutSampleFolder(dir);
  const std::string shot = dir.File("shot.png");
  for (const char* program : {"gainplot", "normchart"}) {
    const auto help = RunProgram(program, dir.path, {{"--help"}, {"GAINCHART_SCREENSHOT=" + shot}, ""});
    EXPECT_EQ(help.exit_code, 0) << program;
    // Searching backwards from position 0 can match only at the start, so this tests a prefix.
    EXPECT_EQ(help.out.rfind(std::string("Usage: ") + program + "\n", 0), 0u) << help.out;
    const auto version =
        RunProgram(program, dir.path, {{"ignored", "--version"}, {"GAINCHART_SCREENSHOT=" + shot}, ""});
    EXPECT_EQ(version.exit_code, 0) << program;
    EXPECT_EQ(version.out.rfind(std::string(program) + " (gainchart) ", 0), 0u) << version.out;
    // The version, then one line naming the licence.
    const std::size_t licence = version.out.find('\n') + 1;
    // Without any newline, npos + 1 wraps to 0 and this check meets the program name instead, so
    // it fails.
    EXPECT_EQ(version.out.substr(licence).rfind("Licence GPL-2.0-or-later: ", 0), 0u) << version.out;
    // The second newline must be the last byte, which means exactly two lines: in "a\nb\n" it is
    // at 3, the size less one.
    EXPECT_EQ(version.out.find('\n', licence), version.out.size() - 1) << version.out;
    EXPECT_FALSE(testsupport::FileExists(shot)) << program << " drew something";
  }
}

TEST(StandardOptions, OtherArgumentsAreIgnored) {
  testsupport::TempDir dir;
  LayOutSampleFolder(dir);
  const std::string shot = dir.File("shot.png");
  for (const char* program : {"gainplot", "normchart"}) {
    const auto run = RunProgram(program, dir.path, {{"-x", "chart.png"}, {"GAINCHART_SCREENSHOT=" + shot}, " "});
    EXPECT_EQ(run.exit_code, 0) << program;
    EXPECT_TRUE(testsupport::FileExists(shot)) << program;
    // Both programs share this path; without the removal, the second could pass on the first one's
    // picture.
    std::remove(shot.c_str());
  }
}

}  // namespace
