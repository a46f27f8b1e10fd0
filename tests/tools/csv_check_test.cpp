// SPDX-License-Identifier: GPL-2.0-or-later
// gainchart-csv check end to end: the real tool and the real gainplot on
// the same folder. Where gainplot draws nothing, stops, or draws a chart
// without a line, check says which file is at fault and why (exit 1);
// where the chart is drawn as the diary means it, it tells the diary and
// exits 0.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace {

using ::testing::AnyOf;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using testsupport::RunOptions;
using testsupport::RunProgram;
using testsupport::RunResult;
using testsupport::TempDir;

// Builds settings and diary files byte by byte, runs check on them, and then runs gainplot in the
// same folder so that the two programs are held to one verdict. Settings and Diary make the
// contents, Cases pairs them with the expected exit code and wording, and CheckTable runs one test
// for each entry. The tests after the table cover the sample files and the command line. Records
// are of fixed size, so day d starts at byte 274 * d, and record 0 stands before day 1.
constexpr std::size_t RecordSize = 274;

// Takes text rather than numbers so that a case can put a malformed value such as "9;" or "abc" in
// any of the three places. The order, driver then base weight then days, is what the messages
// count as first and second value after the title line.
std::string Settings(const std::string& driver, const std::string& base, const std::string& days) {
  return "Gain by week settings\r\n" + driver + "\r\n" + base + "\r\n" + days + "\r\n";
}

// Records 0 to `records` - 1, day d weighing `weight(d)` (0: an empty record).
std::string Diary(int records, double (*weight)(int)) {
  // Starts as all zero bytes, which is what an empty record is here. The loop begins at day 1, so
  // record 0 stays empty and 281 records are needed for days 1 to 280.
  std::string bytes(RecordSize * static_cast<std::size_t>(records), '\0');
  for (int day = 1; day < records; ++day) {
    const double w = weight(day);
    // Zero has no leading one for the steps below to find, so it must be skipped and its record
    // left as zero bytes.
    if (w == 0) continue;
    // A whole number of at most 2^16 as a six-byte real: exponent, then the
    // bits below the leading one at the top of the fraction.
    std::uint64_t n = static_cast<std::uint64_t>(w);
    // Finds the position of the leading one. For 120 that is 6, since 64 <= 120 < 128, and the
    // exponent byte becomes 129 + 6 = 135.
    int exponent = 0;
    while ((n >> exponent) > 1) ++exponent;
    // Drops the leading one, which the format implies, and moves the rest to the top of 39 bits.
    // For 120 that is (120 - 64) << 33. Bit 39, the sign, stays clear, so weights come out
    // positive.
    const std::uint64_t fraction = (n - (1ull << exponent)) << (39 - exponent);
    std::string six(6, '\0');
    six[0] = static_cast<char>(129 + exponent);
    // The lowest byte goes first: 120 is stored as 87 00 00 00 00 70 in hex.
    for (int i = 0; i < 5; ++i) six[1 + i] = static_cast<char>((fraction >> (8 * i)) & 0xFF);
    bytes.replace(RecordSize * static_cast<std::size_t>(day), 6, six);
  }
  return bytes;
}

// The integer division adds one every tenth day. Day 230 weighs 120 + 23 = 143, so over a base of
// 100 its gain is 43, and days 230 to 280 are the 51 days above 42 that a case below expects.
double Growing(int day) { return 120 + day / 10; }  // whole pounds: 120 to 148
// The 0 on other days makes Diary leave those records empty. Of 280 days 40 are multiples of 7,
// and the last weighs 130 + 280 / 7 = 170.
double Sparse(int day) { return day % 7 == 0 ? 130 + day / 7 : 0; }

struct CheckCase {
  const char* name;
  // No value and an empty string are different cases: the first writes no file at all, the second
  // a file of no bytes.
  std::optional<std::string> config;   // gbw.cfg (none: missing)
  std::optional<std::string> records;  // evday.dat (none: missing)
  int exit_code;                       // of check
  // Fragments looked for one by one, so neither their order nor further output is checked.
  std::vector<std::string> words;      // each in check's output
};

// Stands before Cases because objects at this level are initialised in the order they are defined,
// and Cases copies from it.
const std::string WholeTerm = Diary(281, Growing);
// A marker rather than file contents: the test compares records with it and copies the sample file
// instead of writing this text.
const std::string TheSample = "(the sample term's evday.dat, copied in)";

// The damaged days overwrite the six weight bytes of day 2, at RecordSize * 2. FF FF FF FF FF 7F
// is the largest positive value, about 1.7E38, and taking away a base of -1.7E38 doubles it past
// the range. In the other, exponent byte AD is 173, and 173 - 129 = 44 gives 2^44 =
// 17592186044416, expected in the message as 17592186044420. Those strings carry an explicit
// length of 6, because zero bytes would otherwise end them early.
const CheckCase Cases[] = {
    {"a whole term",
     Settings("9", "120", "280"),
     WholeTerm,
     0,
     {"Settings in \"gbw.cfg\": base weight 120, 280 days, driver 9.\n",
      "Weights in \"evday.dat\": 280 days recorded, from day 1 to day 280.\n",
      "Latest day recorded: day 280, in week 40: weight 148, a gain of 28 over the base weight.\n",
      "The chart shows days 1 to 280.\n"}},
    {"one weight a week",
     Settings("9", "130", "280"),
     Diary(281, Sparse),
     0,
     {"Weights in \"evday.dat\": 40 days recorded, from day 7 to day 280.\n",
      "Latest day recorded: day 280, in week 40: weight 170, a gain of 40 over the base weight.\n"}},
    {"gains above the chart",
     Settings("9", "100", "280"),
     WholeTerm,
     0,
     {"Note: On 51 days the gain is above 42, the top of the chart (the first is day 230, a gain of 43): the line "
      "goes off the top there.\n"}},
    {"gains above the chart with decimals",
     Settings("9", "100", "300"),
     TheSample,
     0,
     {"Note: \"gbw.cfg\" counts 300 days; a term has 280, and the chart shows days 1 to 280.\n",
      "(the first is day 163, a gain of 42.4)"}},
    {"fewer records than days",
     Settings("9", "120", "280"),
     Diary(101, Growing),
     0,
     {"Note: \"gbw.cfg\" counts 280 days, but \"evday.dat\" holds records up to day 100: the chart repeats "
      "day 100's gain for days 101 to 280.\n"}},
    {"no gbw.cfg", std::nullopt, WholeTerm, 1, {"Problem: \"gbw.cfg\" is missing"}},
    {"an empty gbw.cfg", "", WholeTerm, 1, {"Problem: \"gbw.cfg\" is empty."}},
    {"a title line only",
     "Gain by week settings\r\n",
     WholeTerm,
     1,
     {"Problem: \"gbw.cfg\" holds nothing after its title line", "Its first lines read: \"Gain by week settings\"."}},
    {"driver 0",
     Settings("0", "120", "280"),
     WholeTerm,
     1,
     {"Problem: \"gbw.cfg\" gives the driver number 0 (the first value after its title line); for 0 and -2 no chart "
      "is drawn. Write 9 there, the usual screen, to see the chart.\n"}},
    {"driver -2", Settings("-2", "120", "280"), WholeTerm, 1, {"gives the driver number -2"}},
    {"driver 42",
     Settings("42", "120", "280"),
     WholeTerm,
     1,
     {"Problem: \"gbw.cfg\" gives the driver number 42", "(they are 1 to 10)"}},
    {"a driver number that is not one",
     Settings("9;", "120", "280"),
     WholeTerm,
     1,
     {"Problem: \"gbw.cfg\" holds no driver number: after its title line comes \"9;\" where a whole number such as "
      "9 belongs",
      "Its first lines read: \"Gain by week settings\", \"9;\", \"120\", \"280\".\n"}},
    {"a base weight past the six-byte range",
     Settings("9", "1.8E38", "280"),
     WholeTerm,
     1,
     {"The settings in \"gbw.cfg\" cannot be read.\n",
      "Problem: \"gbw.cfg\" gives \"1.8E38\" as the base weight (the second value after its title line), larger "
      "than the diary's numbers can hold (at most about 1.7E38), so the chart cannot start."}},
    {"a base weight that is not a number",
     Settings("9", "abc", "280"),
     WholeTerm,
     1,
     {"Problem: \"gbw.cfg\" gives \"abc\" as the base weight", "which is not a number"}},
    {"a base weight with an exponent beyond what is read",
     Settings("9", "1E-70", "280"),
     WholeTerm,
     1,
     {"Problem: \"gbw.cfg\" gives \"1E-70\" as the base weight",
      "a number written with an exponent the chart "
      "cannot read"}},
    {"a day count that is not a number",
     Settings("9", "120", "x"),
     WholeTerm,
     1,
     {"Problem: \"gbw.cfg\" gives \"x\" as the number of days"}},
    {"0 days",
     Settings("9", "120", "0"),
     WholeTerm,
     1,
     {"Problem: \"gbw.cfg\" gives 0 as the number of days", "drawn without a line"}},
    {"no evday.dat",
     Settings("9", "120", "280"),
     std::nullopt,
     1,
     {"Problem: \"evday.dat\" is missing: the chart is drawn without a line.\n"}},
    {"an empty evday.dat",
     Settings("9", "120", "280"),
     "",
     1,
     {"Weights in \"evday.dat\": none recorded.\n", "Problem: \"evday.dat\" is empty"}},
    {"an evday.dat shorter than a record",
     Settings("9", "120", "280"),
     std::string(100, 'A'),
     1,
     {"Problem: \"evday.dat\" is shorter than one day's record: it has 100 bytes"}},
    {"a record cut short",
     Settings("9", "120", "280"),
     WholeTerm.substr(0, RecordSize * 50 + 3),
     1,
     {"Problem: \"evday.dat\" ends 3 bytes into the record of day 50 (each day takes 274 bytes): it is cut short "
      "or damaged. Day 50 has no weight then, and the chart repeats day 49's there.\n"}},
    {"a damaged day: the gain beyond the numbers",
     Settings("9", "-1.7E38", "280"),
     Diary(3, [](int) { return 65536.0; }).replace(RecordSize * 2, 6, std::string("\xFF\xFF\xFF\xFF\xFF\x7F", 6)),
     1,
     {"Problem: \"evday.dat\" is damaged at day 2: its weight, ", "too large for the chart to draw."}},
    {"a damaged day: a gain no screen can draw",
     Settings("9", "120", "280"),
     Diary(3, [](int day) { return day == 2 ? 0.0 : 121.0; })
         .replace(RecordSize * 2, 6, std::string("\xAD\x00\x00\x00\x00\x00", 6)),  // 2^44
     1,
     {"Problem: \"evday.dat\" is damaged at day 2: its weight, 17592186044420, is far beyond any weight"}},
};

// GoogleTest finds this by the argument's type, so it must stay in the same namespace as
// CheckCase. Without it a failure would show the parameter as raw bytes.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class CheckTable : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckTable, SaysWhatTheFilesHoldAndWhatIsWrong) {
  const CheckCase& c = GetParam();
  TempDir dir;
  if (c.config) dir.Write("gbw.cfg", *c.config);
  // An optional without a value equals no string, so a case with a missing diary passes both
  // branches and writes nothing.
  if (c.records == TheSample) dir.CopySample("evday.dat");
  else if (c.records) dir.Write("evday.dat", *c.records);
  RunOptions options;
  options.args = {"check", dir.path};
  const RunResult r = RunProgram("gainchart-csv", dir.path, options);
  EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
  // Problems found in the files belong to standard output, so standard error must stay empty even
  // where the exit code is 1.
  EXPECT_EQ(r.err, "");
  for (const std::string& words : c.words) EXPECT_THAT(r.out, HasSubstr(words));
  EXPECT_THAT(r.out, Not(HasSubstr("exit code")));
  // Every problem names its file first.
  for (std::size_t at = r.out.find("Problem: "); at != std::string::npos; at = r.out.find("Problem: ", at + 1))
    EXPECT_THAT(r.out.substr(at + 9), AnyOf(StartsWith("\"gbw.cfg\""), StartsWith("\"evday.dat\""))) << r.out;

  // The program itself: where check finds no problem the chart is drawn,
  // and a chart that is not drawn, or stops, always has a problem told.
  for (const char* name : {"EGAVGA.BGI", "SANS.CHR", "GOTH.CHR"}) dir.CopyShare(name);
  RunOptions run;
  run.env = {"GAINCHART_DISPLAY=headless", "GAINCHART_SCREENSHOT=" + dir.File("shot.png")};
  run.stdin_null = true;
  const RunResult plot = RunProgram("gainplot", dir.path, run);
  // Needs both signs: a clean exit without a picture, or a picture followed by a failure, does not
  // count as drawn.
  const bool drawn = plot.exit_code == 0 && testsupport::FileExists(dir.File("shot.png"));
  // The checks run one way only. Exit code 0 demands a drawn chart, and a chart not drawn demands
  // 1, but a drawn chart may go with 1, as with 0 days or a missing diary, where it has no line.
  if (c.exit_code == 0) {
    EXPECT_TRUE(drawn) << "gainplot ended with " << plot.exit_code << plot.out << plot.err;
  }
  if (!drawn) {
    EXPECT_EQ(c.exit_code, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CheckTable, ::testing::ValuesIn(Cases), [](const auto& info) {
  std::string name;
  // Test names may hold only letters, digits and underscores, and must differ: "driver -2" becomes
  // "driver__2" beside "driver_42". The cast matters because isalnum is undefined for negative
  // char values.
  for (const char ch : std::string(info.param.name)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
});

TEST(CsvCheck, TheSampleTermIsInOrder) {
  TempDir dir;
  dir.CopySample("gbw.cfg", "GBW.CFG");  // as copied from a DOS disk
  dir.CopySample("evday.dat", "EVDAY.DAT");
  RunOptions options;
  options.args = {"check", dir.path};
  const RunResult r = RunProgram("gainchart-csv", dir.path, options);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  // Compares the whole output, so an unexpected note or problem would fail here though the table's
  // fragments would let it pass. The gain is 156.8 - 131.5 = 25.3, and day 280 closes week 280 / 7
  // = 40.
  EXPECT_EQ(r.out,
            "Settings in \"gbw.cfg\": base weight 131.5, 280 days, driver 9.\n"
            "Weights in \"evday.dat\": 263 days recorded, from day 1 to day 280.\n"
            "Latest day recorded: day 280, in week 40: weight 156.8, a gain of 25.3 over the base weight.\n"
            "The chart shows days 1 to 280.\n");
}

TEST(CsvCheck, ArgumentsAsForExport) {
  TempDir dir;
  RunOptions options;
  // One folder too many is a usage error with its own code, 2. A folder that does not exist gives
  // 1, the same code as a problem in the files, but is told on standard error.
  options.args = {"check", dir.path, dir.path};
  EXPECT_EQ(RunProgram("gainchart-csv", dir.path, options).exit_code, 2);
  options.args = {"check", dir.File("no-such-folder")};
  const RunResult r = RunProgram("gainchart-csv", dir.path, options);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, HasSubstr("not a folder"));
}

}  // namespace
