// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "gainplot/records.h"
#include "gainplot/settings.h"
#include "platform/runtime/dosfile.h"
#include "tests/support/in_temp_folder.h"

namespace dos = platform::dos;
using diary::RecordSize;
using gainplot::GainSeries;
using gainplot::PlotterSettings;
using platform::dos::PendingFileError;

namespace {

// An "evday.dat" with record d holding weights[d] (record 0 included).
std::vector<std::uint8_t> Diary(const std::vector<double>& weights) {
  // Bytes past a record's six-byte weight stay 0xA5, so a weight read from the wrong offset does
  // not come out as a plausible zero.
  std::vector<std::uint8_t> bytes(weights.size() * RecordSize, 0xA5);
  for (std::size_t d = 0; d < weights.size(); ++d) {
    platform::Real6 r{};
    // A weight with no Real6 form ends the test program here instead of leaving filler bytes to be
    // read as a weight.
    if (!platform::DoubleToReal6(weights[d], r)) std::abort();
    std::copy(r.begin(), r.end(), bytes.begin() + static_cast<long>(d * RecordSize));
  }
  return bytes;
}

// Runs one load against an in-memory folder and leaves GainSeries, PlotterSettings and
// PendingFileError for the caller to check. The reset comes first so that an earlier load cannot
// colour the result; with present false the folder is empty and diary goes unused.
void Load(const std::vector<std::uint8_t>& diary, double base, int days, bool present = true) {
  gainplot::ResetPlotterState();
  PlotterSettings.BaseWeight = base;
  PlotterSettings.DayCount = static_cast<std::int16_t>(days);
  dos::MemoryFiles files;
  if (present) files["evday.dat"] = diary;
  dos::UseMemoryFiles(&files);
  gainplot::LoadGainSeries();
  // The file map is local, so it is uninstalled before the pointer to it dangles.
  dos::UseMemoryFiles(nullptr);
}

TEST(LoadGainSeries, GainAboveBaseNeverNegative) {
  // With base 120, day 2 at 119 would give -1 and is held at 0, while day 3 gives 123 - 120 = 3.
  Load(Diary({0, 121.5, 119, 123, 120}), 120, 4);
  EXPECT_EQ(GainSeries[0], 0);
  EXPECT_EQ(GainSeries[1], 1.5);
  EXPECT_EQ(GainSeries[2], 0);
  EXPECT_EQ(GainSeries[3], 3);
  EXPECT_EQ(GainSeries[4], 0);  // equal to the base
  EXPECT_EQ(PendingFileError, 0);
}

TEST(LoadGainSeries, ShortFileRepeatsTheLastRecord) {
  std::vector<double> weights(11, 0);
  for (int d = 1; d <= 10; ++d) weights[d] = 100 + d;
  // The file ends after record 10, so the reads for days 11 to 20 bring nothing and the buffer
  // still holds 110: each of those days gains 110 - 100 = 10.
  Load(Diary(weights), 100, 20);
  for (int d = 11; d <= 20; ++d) EXPECT_EQ(GainSeries[d], 10) << d;
  EXPECT_EQ(PendingFileError, dos::DosShortRecord);
}

TEST(LoadGainSeries, RecordCutInsideItsWeightKeepsTheLastWholeWeight) {
  const std::vector<std::uint8_t> full = Diary({0, 105, 107});
  // With one to five bytes of its weight present, record 2 must not mix them into the buffer: the
  // gain stays 105 - 100 = 5.
  for (std::size_t keep = 1; keep < 6; ++keep) {
    std::vector<std::uint8_t> cut(full.begin(), full.begin() + static_cast<long>(2 * RecordSize + keep));
    Load(cut, 100, 2);
    EXPECT_EQ(GainSeries[2], 5) << keep << " bytes of record 2";
    EXPECT_EQ(PendingFileError, dos::DosShortRecord);
  }
  // Six bytes bring the record's own weight.
  std::vector<std::uint8_t> six(full.begin(), full.begin() + static_cast<long>(2 * RecordSize + 6));
  // The weight now counts, 107 - 100 = 7, yet the record as a whole is still short and is reported
  // as such.
  Load(six, 100, 2);
  EXPECT_EQ(GainSeries[2], 7);
  EXPECT_EQ(PendingFileError, dos::DosShortRecord);
}

TEST(LoadGainSeries, DayCountLimits) {
  std::vector<double> weights(301, 0);
  for (int d = 1; d <= 300; ++d) weights[d] = 50 + d / 10.0;
  // A count of 300 is cut to 280 in the settings themselves. Day 280 weighs 50 + 28; the
  // comparison is approximate because tenths are rounded when stored as Real6.
  Load(Diary(weights), 50, 300);
  EXPECT_EQ(PlotterSettings.DayCount, 280);
  EXPECT_NEAR(GainSeries[280], 28, 1e-9);
  // Only the upper end is clamped: zero and negative counts stay as given and make the loop over
  // days empty.
  for (int days : {0, -5}) {
    Load(Diary(weights), 50, days);
    EXPECT_EQ(PlotterSettings.DayCount, days);
    EXPECT_EQ(GainSeries[1], 0);
    EXPECT_EQ(PendingFileError, 0);  // opened and closed, nothing read
  }
}

TEST(LoadGainSeries, MissingFile) {
  // The buffer stays zero, so the gain would be 0 - 10, which is held at 0.
  Load({}, 10, 3, false);
  EXPECT_EQ(PendingFileError, dos::DosFileNotOpen);  // every read finds it closed
  EXPECT_EQ(GainSeries[1], 0);
  // A negative base makes the zero buffer a level line.
  Load({}, -5, 3, false);
  EXPECT_EQ(GainSeries[3], 5);
}

TEST(LoadGainSeriesDeathTest, GainOutsideTheRangeIsRunError205) {
  // The difference, 1.7e38 + 1e38 = 2.7e38, is beyond the largest Real6, about 1.7e38. The load
  // ends the process, so it runs in a child.
  EXPECT_EXIT(Load(Diary({0, 1.7e38}), -1e38, 1), testing::ExitedWithCode(205), "");
}

// Loads from real files in the current folder, with no memory files installed, to cover what the
// in-memory folder cannot show: permissions, sparse files and directories.
class DiskDiary : public testsupport::InTempFolder {
 protected:
  void LoadDisk(double base, int days) {
    gainplot::ResetPlotterState();
    PlotterSettings.BaseWeight = base;
    PlotterSettings.DayCount = static_cast<std::int16_t>(days);
    gainplot::LoadGainSeries();
  }
};

TEST_F(DiskDiary, ReadOnlyFileIsRead) {
  // The name is in capitals here and in small letters in the next test; both must be found. Mode
  // 0444 makes an open that asks for write access fail for an ordinary user.
  dir_.Write("EVDAY.DAT", Diary({0, 12}));
  ::chmod(dir_.File("EVDAY.DAT").c_str(), 0444);
  LoadDisk(10, 1);
  EXPECT_EQ(GainSeries[1], 2);
  EXPECT_EQ(PendingFileError, 0);
}

TEST_F(DiskDiary, HugeFileReadsOnlyTheRecordsNeeded) {
  dir_.Write("evday.dat", Diary({0, 12, 13}));
  // Growing the file by truncate adds a hole that reads as zeros, so record 280 exists in full
  // with weight 0, and no short record is reported.
  ASSERT_EQ(::truncate(dir_.File("evday.dat").c_str(), 100'000'000), 0);
  LoadDisk(10, 280);
  EXPECT_EQ(GainSeries[2], 3);
  EXPECT_EQ(GainSeries[280], 0);  // zero bytes of the sparse tail
  EXPECT_EQ(PendingFileError, 0);
}

TEST_F(DiskDiary, DirectoryIsNotRead) {
  std::filesystem::create_directory("evday.dat");
  LoadDisk(10, 2);
  EXPECT_EQ(GainSeries[1], 0);
  // Which code a directory gives is left open; only its being an error is fixed.
  EXPECT_NE(PendingFileError, 0);
}

}  // namespace
