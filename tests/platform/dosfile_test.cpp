// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/runtime/dosfile.h"
#include "tests/support/in_temp_folder.h"
#include "tests/support/seam.h"

namespace dos = platform::dos;

namespace {

// Runs each test inside a fresh folder, as the programs run in the user's.
using DiskFiles = testsupport::InTempFolder;

// One Read of at most 64 bytes, so a longer file would come back cut. A failed open and an empty
// file both return "", which is why the failure tests look at `err` instead of the text.
std::string ReadAll(std::string_view name, int* err = nullptr) {
  dos::File f;
  const int e = dos::Open(f, name);
  if (err) *err = e;
  if (e) return "";
  char buf[64];
  std::size_t got = 0;
  dos::Read(f, buf, sizeof buf, got);
  dos::Close(f);
  return std::string(buf, got);
}

TEST_F(DiskFiles, NamesMatchIgnoringCaseExactFirst) {
  dir_.Write("GBW.CFG", "upper");
  EXPECT_EQ(ReadAll("gbw.cfg"), "upper");
  // With no exact match for "gbw.cfg", the byte order of the names decides: 'B' (0x42) sorts
  // before 'b' (0x62), so GBW.CFG comes before Gbw.Cfg. The names stand for separate files only on
  // a file system that tells case apart.
  dir_.Write("Gbw.Cfg", "mixed");
  EXPECT_EQ(ReadAll("gbw.cfg"), "upper");  // first in sorted order
  dir_.Write("gbw.cfg", "exact");
  EXPECT_EQ(ReadAll("gbw.cfg"), "exact");
  EXPECT_EQ(ReadAll("GBW.CFG"), "upper");
}

TEST_F(DiskFiles, FailuresGiveDosCodes) {
  int err = 0;
  ReadAll("missing.dat", &err);
  EXPECT_EQ(err, dos::DosFileNotFound);
  ReadAll("nodir/x.dat", &err);
  EXPECT_EQ(err, dos::DosFileNotFound);
  // Here a regular file stands where a folder is needed; that gives another code than the folder
  // above that does not exist.
  dir_.Write("plain", "x");
  ReadAll("plain/x.dat", &err);
  EXPECT_EQ(err, dos::DosPathNotFound);
}

TEST_F(DiskFiles, NonRegularFilesFailWithoutBlocking) {
  std::filesystem::create_directory("a.dir");
  // Opening a fifo for reading normally waits for a writer, and there is none here: a blocking
  // open would hang the test.
  ASSERT_EQ(::mkfifo("a.fifo", 0600), 0);
  std::filesystem::create_symlink("/dev/zero", "a.zero");
  std::filesystem::create_symlink("nowhere", "a.dangling");
  // A link to itself can never be resolved, yet it must not be reported as a missing file, as the
  // dangling link is.
  std::filesystem::create_symlink("a.loop", "a.loop");
  const std::pair<const char*, int> cases[] = {{"a.dir", dos::DosAccessDenied},
                                               {"a.fifo", dos::DosAccessDenied},
                                               {"a.zero", dos::DosAccessDenied},
                                               {"a.dangling", dos::DosFileNotFound},
                                               {"a.loop", dos::DosAccessDenied}};
  for (const auto& [name, code] : cases) {
    int err = 0;
    ReadAll(name, &err);
    EXPECT_EQ(err, code) << name;
  }
}

TEST_F(DiskFiles, ReadOnlyFilesAreRead) {
  dir_.Write("evday.dat", "weights");
  ::chmod("evday.dat", 0444);
  EXPECT_EQ(ReadAll("evday.dat"), "weights");
}

TEST_F(DiskFiles, AScopedSeamGivesTheDiskBackAtItsEnd) {
  dir_.Write("gbw.cfg", "disk");
  // Declared outside the inner block, so the map outlives the seam that holds its address.
  const dos::MemoryFiles files{{"gbw.cfg", {'m', 'e', 'm'}}};
  {
    testsupport::Seam memory(dos::UseMemoryFiles, &files);
    EXPECT_EQ(ReadAll("gbw.cfg"), "mem");
  }
  EXPECT_EQ(ReadAll("gbw.cfg"), "disk");
}

TEST(DosFile, SeekPastEndReadsNothingAndClosedFilesSay103) {
  const dos::MemoryFiles files{{"a.bin", {1, 2, 3, 4}}};
  dos::UseMemoryFiles(&files);
  dos::File f;
  ASSERT_EQ(dos::Open(f, "A.BIN"), 0);
  EXPECT_EQ(dos::Seek(f, 100), 0);
  std::uint8_t buf[4] = {9, 9, 9, 9};
  // Starts at a value Read cannot deliver for 4 bytes, so the 0 below proves that Read set it.
  std::size_t got = 7;
  EXPECT_EQ(dos::Read(f, buf, 4, got), 0);
  EXPECT_EQ(got, 0u);
  // From offset 2 only the bytes 3 and 4 are left: they land in buf[0] and buf[1], and `got` is 2
  // although 4 were asked for.
  dos::Seek(f, 2);
  dos::Read(f, buf, 4, got);
  EXPECT_EQ(got, 2u);
  EXPECT_EQ(buf[0], 3);
  EXPECT_EQ(buf[2], 9);  // bytes not delivered keep their content
  EXPECT_EQ(dos::Close(f), 0);
  EXPECT_EQ(dos::Close(f), dos::DosFileNotOpen);
  EXPECT_EQ(dos::Read(f, buf, 4, got), dos::DosFileNotOpen);
  EXPECT_EQ(dos::Seek(f, 0), dos::DosFileNotOpen);
  EXPECT_EQ(dos::Open(f, "b.bin"), dos::DosFileNotFound);
  // Withdraws the pointer to the local map before the map is destroyed.
  dos::UseMemoryFiles(nullptr);
}

TEST(DosFile, TextEndsAtCtrlZ) {
  const dos::MemoryFiles files{{"t.txt", {'a', 'b', 26, 'c'}}, {"long.txt", std::vector<std::uint8_t>(10000, 'x')}};
  dos::UseMemoryFiles(&files);
  dos::TextFile t;
  ASSERT_EQ(dos::OpenText(t, "t.txt"), 0);
  std::string seen;
  for (int b = dos::PeekByte(t); b >= 0; b = dos::PeekByte(t)) {
    seen.push_back(static_cast<char>(b));
    dos::SkipByte(t);
  }
  EXPECT_EQ(seen, "ab");
  // Skipping at the end mark must not step over it, or the 'c' behind byte 26 would show up.
  dos::SkipByte(t);
  EXPECT_EQ(dos::PeekByte(t), -1);
  EXPECT_EQ(dos::CloseText(t), 0);

  ASSERT_EQ(dos::OpenText(t, "long.txt"), 0);
  std::size_t count = 0;
  for (; dos::PeekByte(t) >= 0; dos::SkipByte(t)) ++count;
  EXPECT_EQ(count, 10000u);
  dos::CloseText(t);
  dos::UseMemoryFiles(nullptr);
}

}  // namespace
