// SPDX-License-Identifier: GPL-2.0-or-later
// gainchart-csv end to end: the real tool on files in a temporary folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/runtime/real6.h"
#include "tests/support/support.h"
#include "utils/csv/real6_text.h"

namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using testsupport::FileExists;
using testsupport::ReadFile;
using testsupport::RunOptions;
using testsupport::RunProgram;
using testsupport::RunResult;
using testsupport::TempDir;

// Runs gainchart-csv on temporary folders and checks exit codes, output and the exact bytes left
// on disk by export, import and update. The tests build and cut up the record file by hand: the
// record of day n starts at byte 274 * n with its six-byte weight first, and record 0 belongs to
// no day. Csv starts the tool and ExportOf reads a folder back as CSV, which lets one command
// check another. Exit code 1 stands for files that are missing, in the way or not writable, 2 for
// bad CSV or bad arguments.
constexpr std::size_t RecordSize = 274;

// The stdin text matters only to runs that name "-" as their CSV file.
RunResult Csv(const std::string& dir, std::vector<std::string> args, const std::string& stdin_data = "") {
  RunOptions options;
  options.args = std::move(args);
  options.stdin_data = stdin_data;
  return RunProgram("gainchart-csv", dir, options);
}

// A failed export is recorded but does not stop the caller, which goes on with whatever was
// printed.
std::string ExportOf(const std::string& dir) {
  const RunResult r = Csv(dir, {"export", dir});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.out;
}

// Six bytes of a weight (string literals stop at their first zero byte).
std::string Six(const char* bytes) { return std::string(bytes, 6); }

// Day 2, for example, is bytes 548 to 821. A record cut off by the end of the file comes back
// shorter, and a start past the end throws.
std::string Record(const std::string& file, int day) { return file.substr(RecordSize * day, RecordSize); }

// The sample term, by its own export.
struct SampleFolder : TempDir {
  // The settings are copied along with the records because the gain column needs the base weight.
  // Tests may change these copies freely.
  SampleFolder() {
    CopySample("gbw.cfg");
    CopySample("evday.dat");
  }
};

TEST(CsvExport, EveryWeightGivesBackItsSixBytes) {
  SampleFolder dir;
  const std::string csv = ExportOf(dir.path);
  const std::string records = ReadFile(dir.File("evday.dat"));
  ASSERT_EQ(csv.substr(0, 17), "day,weight,gain\r\n");
  std::size_t at = 17;
  int day = 0;
  while (at < csv.size()) {
    const std::size_t end = csv.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    const std::string row = csv.substr(at, end - at);
    at = end + 2;
    // Days are counted here and compared with the first field, so a skipped, repeated or misplaced
    // row fails.
    ++day;
    const std::size_t c1 = row.find(','), c2 = row.find(',', c1 + 1);
    ASSERT_EQ(row.substr(0, c1), std::to_string(day));
    const std::string weight = row.substr(c1 + 1, c2 - c1 - 1);
    const std::string stored = records.substr(RecordSize * day, 6);
    // A first byte of zero alone makes the weight zero, whatever the other five bytes hold.
    if (stored[0] == 0) {
      EXPECT_EQ(row, std::to_string(day) + ",,") << "a zero record has no weight and no gain";
      continue;
    }
    platform::Real6 back{};
    ASSERT_EQ(gaincsv::ParseReal6(weight, back), gaincsv::NumberOk) << row;
    // Bytes are compared, not numbers, so a text that lands on a neighbouring six-byte value
    // fails.
    EXPECT_EQ(std::string(back.begin(), back.end()), stored) << row;
  }
  EXPECT_EQ(day, 280);
  // The sample's base weight is 131.5; its weights have one decimal.
  EXPECT_THAT(csv, HasSubstr("\r\n1,131.1,-0.4\r\n"));
  EXPECT_THAT(csv, HasSubstr("\r\n23,,\r\n"));
}

TEST(CsvExport, GainIsEmptyWithoutReadableSettingsAndRowsEndWithTheRecords) {
  TempDir dir;
  // The file is 828 bytes long: records 0 to 2 whole, then six bytes of record 3. Day 3 still has
  // to get its row.
  std::string records(RecordSize * 3 + 6, '\0');  // day 3 holds its weight only
  records[RecordSize * 1] = '\x81';               // 1.0
  // The first byte is the exponent with 129 added: 0x89 is 137, so 2^8 = 256. The low seven bits
  // of the last byte add 12/128 of that, 24, which gives 280.
  records[RecordSize * 3] = '\x89';
  records[RecordSize * 3 + 5] = '\x0C';  // 280.0
  dir.Write("EVDAY.DAT", records);       // found ignoring case, as gainplot finds it
  EXPECT_EQ(ExportOf(dir.path), "day,weight,gain\r\n1,1,\r\n2,,\r\n3,280,\r\n");
  // The third settings line holds the base weight; here it has a letter O in place of a zero. The
  // export still succeeds and leaves the gains empty.
  dir.Write("gbw.cfg", "x\r\n9\r\n1O0\r\n3\r\n");  // a base weight that does not read
  EXPECT_EQ(ExportOf(dir.path), "day,weight,gain\r\n1,1,\r\n2,,\r\n3,280,\r\n");
  // With base 100 the gains are 1 - 100 = -99 and 280 - 100 = 180. Day 2 has no weight, so it gets
  // no gain either.
  dir.Write("gbw.cfg", "x\r\n9\r\n100\r\n3\r\n");
  EXPECT_EQ(ExportOf(dir.path), "day,weight,gain\r\n1,1,-99\r\n2,,\r\n3,280,180\r\n");
}

TEST(CsvExport, MissingRecordFileIsAnError) {
  TempDir dir;
  const RunResult r = Csv(dir.path, {"export", dir.path});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, HasSubstr("evday.dat"));
  // Not even the header is printed, so a redirected output stays empty instead of looking like a
  // diary without days.
  EXPECT_EQ(r.out, "");
}

TEST(CsvRoundTrip, ExportAfterImportGivesBackTheCsv) {
  SampleFolder sample;
  const std::string csv = ExportOf(sample.path);
  TempDir dir;
  dir.Write("weights.csv", csv);
  // The base has to be the sample's own 131.5: gains are worked out again on export, and another
  // base would change that column.
  const RunResult r = Csv(dir.path, {"import", dir.File("weights.csv"), dir.path, "--base", "131.5"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(ExportOf(dir.path), csv);
  // The second line is the driver, 9 when no --driver is given, and the fourth is the last day in
  // the CSV.
  EXPECT_EQ(ReadFile(dir.File("gbw.cfg")), "Gain by week settings\r\n9\r\n131.5\r\n280\r\n");
  // Same weights as the sample; record 0 and every other byte zero.
  const std::string ours = ReadFile(dir.File("evday.dat")), theirs = ReadFile(sample.File("evday.dat"));
  ASSERT_EQ(ours.size(), theirs.size());
  EXPECT_EQ(Record(ours, 0), std::string(RecordSize, '\0'));
  for (int day = 1; day <= 280; ++day) {
    EXPECT_EQ(Record(ours, day).substr(0, 6), Record(theirs, day).substr(0, 6)) << day;
    EXPECT_EQ(Record(ours, day).substr(6), std::string(RecordSize - 6, '\0')) << day;
  }
}

TEST(CsvRoundTrip, UpdateWithTheFilesOwnExportLeavesItByteForByte) {
  SampleFolder dir;
  std::string records = ReadFile(dir.File("evday.dat"));
  // Byte 0 of record 23 stays zero, so day 23 still exports as empty. An update that wrote six
  // zero bytes for every empty weight would wipe these five.
  records.replace(RecordSize * 23 + 1, 5, "\x12\x34\x56\x78\x9A");  // a zero record with stray bytes
  records += "tail";                                                // and a torn last record
  dir.Write("evday.dat", records);
  dir.Write("weights.csv", ExportOf(dir.path));
  const RunResult r = Csv(dir.path, {"update", dir.File("weights.csv"), dir.path});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(ReadFile(dir.File("evday.dat")), records);
  // Nothing changes, so nothing is written: an older backup stays.
  EXPECT_THAT(r.out, HasSubstr("nothing written"));
  EXPECT_FALSE(FileExists(dir.File("evday.dat.bak")));
}

TEST(CsvImport, MissingDaysAreZeroRecordsAndOptionsReachTheSettings) {
  TempDir dir;
  // Rows in any order, quoted fields, LF lines, a spreadsheet's byte order mark.
  const std::string csv = "\xEF\xBB\xBF\"day\",\"weight\",\"gain\"\n5,\" 120.5 \",\n2,0.1,7\n\n";
  const RunResult r = Csv(dir.path, {"import", "-", dir.path, "--base", "100", "--driver", "3"}, csv);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string records = ReadFile(dir.File("evday.dat"));
  // The last day given, 5, sets the length: records 0 to 5, with days 1, 3 and 4 left as zeros.
  ASSERT_EQ(records.size(), RecordSize * 6);
  std::string expected(RecordSize * 6, '\0');
  // 0.1 has no exact binary form; these are the bytes of the nearest six-byte value, with the last
  // digit rounded up from CC to CD.
  expected.replace(RecordSize * 2, 6, Six("\x7D\xCD\xCC\xCC\xCC\x4C"));
  expected.replace(RecordSize * 5, 6, Six("\x87\x00\x00\x00\x00\x71"));  // 120.5
  EXPECT_EQ(records, expected);
  EXPECT_EQ(ReadFile(dir.File("gbw.cfg")), "Gain by week settings\r\n3\r\n100\r\n5\r\n");
  // The 7 given as day 2's gain is not kept: export works out 0.1 - 100 = -99.9 from the base.
  EXPECT_EQ(ExportOf(dir.path), "day,weight,gain\r\n1,,\r\n2,0.1,-99.9\r\n3,,\r\n4,,\r\n5,120.5,20.5\r\n");
}

TEST(CsvImport, RefusesToOverwriteAndWritesNothing) {
  const std::string csv = "day,weight,gain\r\n1,120,\r\n";
  // The gbw.cfg cases pass --base because that is what gives the import settings to write. The
  // upper-case names must block it too, since files are found ignoring case.
  const struct {
    const char* existing;
    bool base;
  } cases[] = {{"evday.dat", false}, {"EVDAY.DAT", false}, {"gbw.cfg", true}, {"GBW.CFG", true}};
  for (const auto& c : cases) {
    TempDir dir;
    dir.Write(c.existing, std::string("theirs"));
    std::vector<std::string> args{"import", "-", dir.path};
    if (c.base) args.insert(args.end(), {"--base", "100"});
    const RunResult r = Csv(dir.path, args, csv);
    EXPECT_EQ(r.exit_code, 1) << c.existing;
    EXPECT_THAT(r.err, HasSubstr(c.existing));
    EXPECT_EQ(ReadFile(dir.File(c.existing)), "theirs");
    // Counting entries also catches a leftover temporary file, or a record file written before the
    // clash over the settings was noticed.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path)) ++entries;
    EXPECT_EQ(entries, 1u) << c.existing << ": something was written";
  }
}

TEST(CsvUpdate, WritesOnlyTheWeightsAndExtendsTheFile) {
  TempDir dir;
  std::string records(RecordSize * 3, '\0');
  // Every byte outside the weights gets a letter, so a write that strays past the six bytes shows
  // up in the comparison.
  for (std::size_t i = 0; i < records.size(); ++i)
    if (i % RecordSize >= 6) records[i] = static_cast<char>('a' + i % 26);
  records.replace(RecordSize * 2, 6, Six("\x81\x00\x00\x00\x00\x00"));
  dir.Write("evday.dat", records);
  const RunResult r = Csv(dir.path, {"update", "-", dir.path}, "day,weight,gain\r\n1,42,\r\n2,,\r\n4,280,\r\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::string expected = records;
  expected.replace(RecordSize * 1, 6, Six("\x86\x00\x00\x00\x00\x28"));
  // A row with an empty weight clears the day's stored 1.0, but the letters behind it stay.
  expected.replace(RecordSize * 2, 6, std::string(6, '\0'));
  // The file ended with day 2. Day 4 adds records 3 and 4, and day 3, absent from the CSV, becomes
  // a zero record.
  expected += std::string(RecordSize * 2, '\0');
  expected.replace(RecordSize * 4, 6, Six("\x89\x00\x00\x00\x00\x0C"));
  EXPECT_EQ(ReadFile(dir.File("evday.dat")), expected);
  EXPECT_EQ(ReadFile(dir.File("evday.dat.bak")), records);
}

TEST(CsvUpdate, NeedsAWritableRecordFile) {
  TempDir dir;
  const std::string csv = "day,weight,gain\r\n1,42,\r\n";
  // Unlike import, update does not create the record file.
  EXPECT_EQ(Csv(dir.path, {"update", "-", dir.path}, csv).exit_code, 1);
  EXPECT_FALSE(FileExists(dir.File("evday.dat")));
  dir.Write("evday.dat", std::string(RecordSize * 2, '\0'));
  ::chmod(dir.File("evday.dat").c_str(), 0444);
  // The folder is still writable, and a rename over the file would succeed whatever the file's
  // mode. The refusal has to come from the file's own permission.
  EXPECT_EQ(Csv(dir.path, {"update", "-", dir.path}, csv).exit_code, 1);
  EXPECT_EQ(ReadFile(dir.File("evday.dat")), std::string(RecordSize * 2, '\0'));
  EXPECT_FALSE(FileExists(dir.File("evday.dat.bak")));
}

// A fault anywhere: one line naming file, line and column; exit code 2;
// nothing written, by import or by update.
TEST(CsvBadInput, OneLineWithLineAndColumnAndNothingWritten) {
  // Columns count from 1 and mark where the faulty field starts: in "1,12x," that is 3. A missing
  // field is placed just past the end of the row, so "1,120" gives 6. An unclosed quote is
  // reported where it opens, not where the text ends.
  const struct {
    const char* csv;
    const char* where;  // line:column
    const char* says;
  } cases[] = {
      {"", "1:1", "day,weight,gain"},
      {"day,weight\r\n1,120\r\n", "1:11", "wrong header"},
      {"Day,weight,gain\r\n", "1:1", "wrong header"},
      {"day,weight,gain,note\r\n", "1:17", "wrong header"},
      {"day,weight,gain\r\n1,12x,\r\n", "2:3", "bad number"},
      {"day,weight,gain\r\n1,inf,\r\n", "2:3", "bad number"},
      {"day,weight,gain\r\n1,1,5,\r\n", "2:7", "3 fields"},
      {"day,weight,gain\r\n1,120,abc\r\n", "2:7", "bad number"},
      {"day,weight,gain\r\n1,120,\r\nx,120,\r\n", "3:1", "bad day"},
      {"day,weight,gain\r\n1.5,120,\r\n", "2:1", "bad day"},
      {"day,weight,gain\r\n0,120,\r\n", "2:1", "out of range"},
      {"day,weight,gain\r\n281,120,\r\n", "2:1", "out of range"},
      {"day,weight,gain\r\n99999999999999999999,120,\r\n", "2:1", "out of range"},
      {"day,weight,gain\r\n1,1e39,\r\n", "2:3", "outside the range"},
      {"day,weight,gain\r\n1,-2e-39,\r\n", "2:3", "outside the range"},
      {"day,weight,gain\r\n3,1,\r\n4,2,\r\n3,2,\r\n", "4:1", "given twice"},
      {"day,weight,gain\r\n1,120\r\n", "2:6", "3 fields"},
      {"day,weight,gain\r\n1,120,,x\r\n", "2:8", "3 fields"},
      {"day,weight,gain\r\n1,\"120,\r\n2,3,\r\n", "2:3", "closing quote"},
      {"day,weight,gain\r\n\"1\"x,120,\r\n", "2:4", "after a closing quote"},
      {"day,weight,gain\r\n1,\"1\r\n2\",\r\n", "2:3", "bad number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.csv);
    TempDir empty;
    empty.Write("in.csv", std::string(c.csv));
    RunResult r = Csv(empty.path, {"import", empty.File("in.csv"), empty.path, "--base", "100"});
    EXPECT_EQ(r.exit_code, 2);
    // The pattern has to match all of stderr, and [^\n]* cannot cross a line end, so a second
    // message would fail. The leading .* takes up the folder's path.
    EXPECT_THAT(r.err, MatchesRegex(".*in\\.csv:" + std::string(c.where) + ": [^\n]*" + c.says + "[^\n]*\n"));
    EXPECT_FALSE(FileExists(empty.File("evday.dat")));
    EXPECT_FALSE(FileExists(empty.File("gbw.cfg")));

    SampleFolder dir;
    r = Csv(dir.path, {"update", "-", dir.path}, c.csv);
    EXPECT_EQ(r.exit_code, 2);
    // Input read through "-" is named stdin in the message.
    EXPECT_THAT(r.err, MatchesRegex("stdin:" + std::string(c.where) + ": [^\n]*\n"));
    EXPECT_EQ(ReadFile(dir.File("evday.dat")), ReadFile(testsupport::SampleDir() + "/evday.dat"));
    EXPECT_FALSE(FileExists(dir.File("evday.dat.bak")));
  }
}

TEST(CsvArguments, HelpAndVersionTouchNoFile) {
  // The option comes last, after a complete import that would otherwise run, so it must be noticed
  // before any work starts.
  for (const char* option : {"--help", "--version"}) {
    TempDir dir;
    const RunResult r =
        Csv(dir.path, {"import", "-", dir.path, "--base", "100", option}, "day,weight,gain\r\n1,2,\r\n");
    EXPECT_EQ(r.exit_code, 0) << option;
    EXPECT_THAT(r.out, HasSubstr("gainchart-csv")) << option;
    EXPECT_FALSE(FileExists(dir.File("evday.dat"))) << option;
  }
}

// As every installed program: the version, then one line naming the licence.
TEST(CsvArguments, VersionNamesTheLicence) {
  TempDir dir;
  const RunResult r = Csv(dir.path, {"--version"}, "");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_THAT(r.out, MatchesRegex("gainchart-csv \\(gainchart\\) [^\n]+\nLicence GPL-2.0-or-later: [^\n]+\n"));
}

TEST(CsvBadInput, BadArgumentsAreExitCodeTwo) {
  TempDir dir;
  // Besides unknown words and unreadable numbers, these cover options in the wrong place: --driver
  // needs --base, and update takes no --base.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"convert"},
      {"import", "-"},
      {"import", "-", dir.path, "--base", "heavy"},
      {"import", "-", dir.path, "--base", "100", "--driver", "nine"},
      {"import", "-", dir.path, "--driver", "9"},
      {"update", "-", dir.path, "--base", "100"},
      {"export", dir.path, "--colour"},
  };
  for (const auto& args : cases) {
    // The CSV on stdin has a correct header, so exit code 2 here comes from the arguments and not
    // from the input.
    const RunResult r = Csv(dir.path, args, "day,weight,gain\r\n");
    EXPECT_EQ(r.exit_code, 2) << ::testing::PrintToString(args);
    EXPECT_THAT(r.err, HasSubstr("usage"));
  }
  EXPECT_FALSE(FileExists(dir.File("evday.dat")));
}

}  // namespace
