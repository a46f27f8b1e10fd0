// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "gainplot/records.h"
#include "gainplot/settings.h"
#include "platform/runtime/dosfile.h"
#include "tests/support/support.h"

namespace dos = platform::dos;
using gainplot::PlotterSettings;
using platform::dos::PendingFileError;

namespace {

// Checks how the settings file gbw.cfg becomes a driver number, a base weight, a day count and a
// pending file code. Most tests put a text in an in-memory folder, run ReadSettings and gather the
// global results in one value, which is compared with fixed numbers or with what ParseSettings
// makes of the same bytes. PlotterSettings and PendingFileError are shared by all tests, so each
// run starts with a reset. A code that a test wants pending on entry must therefore be set after
// that reset.
struct Outcome {
  int driver;
  double base;
  int days;
  int pending;
};

Outcome ReadFrom(const std::string& text) {
  gainplot::ResetPlotterState();
  const dos::MemoryFiles files{{"gbw.cfg", {text.begin(), text.end()}}};
  dos::UseMemoryFiles(&files);
  gainplot::ReadSettings();
  dos::UseMemoryFiles(nullptr);
  // The globals are copied out, so a later run cannot change an Outcome already returned.
  return {PlotterSettings.DriverNumber, PlotterSettings.BaseWeight, PlotterSettings.DayCount, PendingFileError};
}

// The failed open leaves 2; closing the file that never opened replaces it by 103.
TEST(ReadSettings, MissingFileLeavesACodeAndZeros) {
  gainplot::ResetPlotterState();
  const dos::MemoryFiles none;
  dos::UseMemoryFiles(&none);
  gainplot::ReadSettings();
  dos::UseMemoryFiles(nullptr);
  EXPECT_EQ(PendingFileError, dos::DosFileNotOpen);
  EXPECT_EQ(PlotterSettings.DriverNumber, 0);
  EXPECT_EQ(PlotterSettings.DayCount, 0);
}

TEST(ReadSettings, DirectoryNamedLikeTheFile) {
  testsupport::TempDir dir;
  std::filesystem::create_directory(dir.File("gbw.cfg"));
  // The file is looked up in the current folder, so the test moves into the temporary one. It
  // moves back before the checks and before TempDir is destroyed.
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(dir.path);
  gainplot::ResetPlotterState();
  gainplot::ReadSettings();
  std::filesystem::current_path(old);
  EXPECT_NE(PendingFileError, 0);
  EXPECT_EQ(PlotterSettings.DriverNumber, 0);
}

// The base weights are compared exactly, since both ways of reading must give the same double and
// not merely a close one.
bool operator==(const Outcome& a, const Outcome& b) {
  return a.driver == b.driver && a.base == b.base && a.days == b.days && a.pending == b.pending;
}

// The file is streamed through a buffer: what it gives must be what the
// parse of its bytes in memory gives, wherever the buffer's end falls.
Outcome ParsedInMemory(const std::string& text) {
  const diary::SettingsReading r = diary::ParseSettings(text);
  return {r.values.DriverNumber, r.values.BaseWeight, r.values.DayCount, r.pending};
}

TEST(ReadSettings, StreamedAsParsedInMemory) {
  // The growing title slides the values across offset 4096: at 4080 that offset holds the $ of the
  // third value, at 4094 the 9, and at 4100 it is still inside the title.
  for (std::size_t title = 4080; title <= 4100; ++title) {
    // The last literal is split because "\x1a7" would be read as one hex escape.
    const std::string text = std::string(title, 'x') + "\r\n9 VGA\r\n120.5\r\n$1A\x1a" + "7";
    EXPECT_EQ(ReadFrom(text), ParsedInMemory(text)) << title;
    // The driver is the 9 before the blank, $1A is hexadecimal for 26, and the 7 after the 0x1A
    // byte is not read, as that byte ends the text.
    EXPECT_EQ(ReadFrom(text), (Outcome{9, 120.5, 26, 0})) << title;
  }
  // Three bytes of title line and 4094 digits put the end of the number at offset 4097, so the
  // token itself runs across 4096.
  const std::string invalid = "x\r\n" + std::string(4094, '1') + "\r\n";
  EXPECT_EQ(ReadFrom(invalid), ParsedInMemory(invalid));
}

TEST(ReadSettings, PendingCodeOnEntryYieldsZeros) {
  gainplot::ResetPlotterState();
  const std::string text = "x\r\n9\r\n120\r\n280\r\n";
  const dos::MemoryFiles files{{"gbw.cfg", {text.begin(), text.end()}}};
  dos::UseMemoryFiles(&files);
  // Set after the reset, which comes first in each run. The file is valid, so the zeros below come
  // from the pending code alone, and that code must survive the call.
  PendingFileError = dos::DosInvalidNumber;
  gainplot::ReadSettings();
  dos::UseMemoryFiles(nullptr);
  EXPECT_EQ(PendingFileError, dos::DosInvalidNumber);
  EXPECT_EQ(PlotterSettings.DriverNumber, 0);
  EXPECT_EQ(PlotterSettings.DayCount, 0);
}

TEST(ReadSettings, HostileBytesNeverCrash) {
  // The fixed seed gives the same texts in each run, so the index printed on a failure is enough
  // to find the text again.
  std::mt19937 random(1);
  for (int i = 0; i < 2000; ++i) {
    std::string text(random() % 200, '\0');
    // About one byte in 64 is forced to be a carriage return, so that many texts get past the
    // title line and reach the number parsing.
    for (char& c : text) c = static_cast<char>(random() % 64 == 0 ? '\r' : random());
    EXPECT_EQ(ReadFrom(text), ParsedInMemory(text)) << i;
  }
  // A huge file with no line end is consumed by the first line's skip.
  EXPECT_EQ(ReadFrom(std::string(50'000'000, '7')).driver, 0);
  // A huge token is consumed whole.
  EXPECT_EQ(ReadFrom("x\r\n" + std::string(10'000'000, '1')).pending, 106);
}

}  // namespace
