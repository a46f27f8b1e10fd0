// SPDX-License-Identifier: GPL-2.0-or-later
// The diary's file formats as pure functions: the settings text read and
// written, and a record's weight.
#include "diary/diary_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using diary::ParseSettings;

// The four results that the table and the read-back test compare; the tokens and the invalid
// value's position have a test of their own.
struct Outcome {
  int driver;
  double base;
  int days;
  // 0 if nothing went wrong, else the code left by a refused token or handed in by the caller.
  int pending;
};

// A nonzero `pending` stands for an error from before the first read.
Outcome Parse(const std::string& text, std::uint16_t pending = 0) {
  const diary::SettingsReading r = ParseSettings(text, pending);
  // The values fill Outcome by position. Driver and days both end up as int, so swapping them
  // would still compile.
  return {r.values.DriverNumber, r.values.BaseWeight, r.values.DayCount, r.pending};
}

struct Case {
  const char* name;
  // A std::string, not a char pointer, because one case holds NUL bytes, which would cut a C
  // string short.
  std::string text;
  Outcome expected;
};

// Ends the input wherever it stands: before "280" it leaves the day count at 0, and with no error
// code.
const std::string Z(1, '\x1a');
// Built by count, since a "\0" literal would convert to an empty string.
const std::string Nul(1, '\0');

// Expected values are driver, base, days, pending. A refused token gives 106 and leaves its own
// value and those after it at 0, while input that merely runs out gives zeros and no code. Blank
// lines before a number are skipped, so a 280 on the fifth line is still the day count. Integers
// keep their low 16 bits as a signed number: 65534 becomes 65534 - 65536 = -2, and 2147483647,
// hexadecimal 7FFFFFFF, becomes -1. Forty zeros and a 5 give 0 because the 5 lies past the 32nd
// byte.
const Case Cases[] = {
    {"normal CR LF", "settings\r\n9\r\n120\r\n280\r\n", {9, 120, 280, 0}},
    {"line 1 holds a number", "7\r\n9\r\n120\r\n280\r\n", {9, 120, 280, 0}},
    {"text after a blank is skipped", "x\r\n9 VGA\r\n120 lb\r\n280 days\r\n", {9, 120, 280, 0}},
    {"semicolon makes one invalid token", "x\r\n9;\r\n120\r\n280\r\n", {0, 0, 0, 106}},
    {"blank line 2 shifts the values", "x\r\n\r\n9\r\n120\r\n280\r\n", {9, 120, 280, 0}},
    {"LF alone ends a line", "x\n9\n120\n280\n", {9, 120, 280, 0}},
    {"CR alone ends a line", "x\r9\r120\r280\r", {9, 120, 280, 0}},
    {"values after the fourth line are not read", "x\r\n9\r\n120\r\n\r\n280\r\n", {9, 120, 280, 0}},
    {"Ctrl-Z before the day count", "x\r\n9\r\n120\r\n" + Z + "280\r\n", {9, 120, 0, 0}},
    {"Ctrl-Z inside line 1", "x" + Z + "\r\n9\r\n120\r\n280\r\n", {0, 0, 0, 0}},
    {"file ends early", "x\r\n9\r\n", {9, 0, 0, 0}},
    {"empty file", "", {0, 0, 0, 0}},
    {"base weight abc", "x\r\n9\r\nabc\r\n280\r\n", {9, 0, 0, 106}},
    {"NUL bytes count as blanks", "x\r\n" + Nul + "9" + Nul + "\r\n120\r\n280\r\n", {9, 120, 280, 0}},
    {"tabs and spaces around tokens", "x\r\n \t9\t \r\n\t 120.5 \r\n  280\t\r\n", {9, 120.5, 280, 0}},
    {"only 32 bytes of an integer are converted", "x\r\n" + std::string(40, '0') + "5\r\n", {0, 0, 0, 0}},
    {"low 16 bits: 65536", "x\r\n65536\r\n", {0, 0, 0, 0}},
    {"low 16 bits: 65534", "x\r\n65534\r\n", {-2, 0, 0, 0}},
    {"hexadecimal", "x\r\n$fffe\r\n1\r\n$1A\r\n", {-2, 1, 26, 0}},
    {"negative hexadecimal", "x\r\n-$10\r\n", {-16, 0, 0, 0}},
    {"$ alone", "x\r\n$\r\n", {0, 0, 0, 106}},
    {"hexadecimal beyond 32 bits", "x\r\n$100000000\r\n", {0, 0, 0, 106}},
    {"largest decimal", "x\r\n2147483647\r\n", {-1, 0, 0, 0}},
    {"decimal beyond 2^31 - 1", "x\r\n2147483648\r\n", {0, 0, 0, 106}},
    {"sign alone", "x\r\n-\r\n", {0, 0, 0, 106}},
    {"1,000 digits", "x\r\n9\r\n" + std::string(1000, '1') + "\r\n5\r\n", {9, 0, 0, 106}},
    {"real with exponent", "x\r\n9\r\n1.25e2\r\n1\r\n", {9, 125, 1, 0}},
    {"real point first and last", "x\r\n9\r\n.5\r\n1\r\n", {9, 0.5, 1, 0}},
    {"real point last", "x\r\n9\r\n5.\r\n1\r\n", {9, 5, 1, 0}},
    {"negative zero", "x\r\n9\r\n-0\r\n1\r\n", {9, 0, 1, 0}},
    {"two points", "x\r\n9\r\n1.2.3\r\n1\r\n", {9, 0, 0, 106}},
    {"point alone", "x\r\n9\r\n.\r\n1\r\n", {9, 0, 0, 106}},
    {"exponent without digits", "x\r\n9\r\n1e\r\n1\r\n", {9, 0, 0, 106}},
    {"1e9999", "x\r\n9\r\n1e9999\r\n1\r\n", {9, 0, 0, 106}},
    {"written exponent above 63", "x\r\n9\r\n0.0000000000000000000000000001e64\r\n1\r\n", {9, 0, 0, 106}},
    {"scale above 38", "x\r\n9\r\n1.5e39\r\n1\r\n", {9, 0, 0, 106}},
    {"too large for the range", "x\r\n9\r\n2e38\r\n1\r\n", {9, 0, 0, 106}},
    {"scale below -74", "x\r\n9\r\n0.000000000001e-63\r\n1\r\n", {9, 0, 0, 106}},
    {"scale -64 is within limits", "x\r\n9\r\n0.1e-63\r\n1\r\n", {9, 0, 1, 0}},
    {"too small becomes 0", "x\r\n9\r\n1e-60\r\n1\r\n", {9, 0, 1, 0}},
    {"negative base", "x\r\n9\r\n-5\r\n1\r\n", {9, -5, 1, 0}},
};

TEST(ParseSettings, TokensAndLines) {
  for (const Case& c : Cases) {
    const Outcome got = Parse(c.text);
    EXPECT_EQ(got.driver, c.expected.driver) << c.name;
    // Compared exactly, without a tolerance; -0 and 0 count as equal here.
    EXPECT_EQ(got.base, c.expected.base) << c.name;
    EXPECT_EQ(got.days, c.expected.days) << c.name;
    EXPECT_EQ(got.pending, c.expected.pending) << c.name;
  }
}

// What the words about a file are made of: each value's token as read and
// the value whose token was not a number.
TEST(ParseSettings, TellsTheTokensAndTheInvalidValue) {
  const struct {
    std::string text;
    // A value that was never reached has an empty token, whereas the refused one keeps its text.
    std::vector<std::string> tokens;
    // Position of the refused value counted from 1 (driver, base, days), or 0 if none was refused.
    int invalid;
  } cases[] = {
      {"x\r\n9\r\n120\r\n280\r\n", {"9", "120", "280"}, 0},
      {"x\r\n9;\r\n120\r\n280\r\n", {"9;", "", ""}, 1},
      {"x\r\n9\r\n1.8E38\r\n280\r\n", {"9", "1.8E38", ""}, 2},
      {"x\r\n9\r\n120\r\ndays\r\n", {"9", "120", "days"}, 3},
      {"x\r\n", {"", "", ""}, 0},
      {"x\r\n" + std::string(40, '7') + "\r\n", {std::string(32, '7'), "", ""}, 1},  // only 32 bytes converted
  };
  for (const auto& c : cases) {
    const diary::SettingsReading r = ParseSettings(c.text);
    // Copied into a vector so that the number of tokens is compared along with their text.
    EXPECT_EQ(std::vector<std::string>(std::begin(r.tokens), std::end(r.tokens)), c.tokens) << c.text;
    EXPECT_EQ(r.invalid_value, c.invalid) << c.text;
  }
}

// 0.1 has no finite binary form, so its Real6 rounding differs from the double 0.1. The expected
// value therefore goes through the same rounding instead of being a literal.
TEST(ParseSettings, BaseWeightHasReal6Precision) {
  const Outcome got = Parse("x\r\n9\r\n0.1\r\n1\r\n");
  double expected = 0;
  ASSERT_TRUE(platform::RoundToReal6(0.1, expected));
  EXPECT_EQ(got.base, expected);
  // Close to the top of the range: 1e38 is still accepted, while the table's 2e38 gives 106.
  EXPECT_EQ(Parse("x\r\n9\r\n1e38\r\n1\r\n").base, []() {
    double v = 0;
    platform::RoundToReal6(1e38, v);
    return v;
  }());
}

// A code pending before the first read (a failed open) makes every read do nothing.
TEST(ParseSettings, PendingCodeYieldsZeros) {
  for (const std::uint16_t pending : {2, 5, 106}) {
    // The text itself is valid, so zeros can come only from the pending code.
    const Outcome got = Parse("x\r\n9\r\n120\r\n280\r\n", pending);
    EXPECT_EQ(got.driver, 0) << pending;
    EXPECT_EQ(got.base, 0) << pending;
    EXPECT_EQ(got.days, 0) << pending;
    EXPECT_EQ(got.pending, pending);
  }
}

// What the CSV tool writes, byte for byte, reads back as the values it was given.
TEST(FormatSettings, WrittenValuesReadBack) {
  const struct {
    std::int16_t driver;
    // Passed as text and expected unchanged in the file: "1.5e+30" is not reformatted.
    const char* base;
    int days;
    const char* text;
    double base_value;  // as written; it reads back at Real6 precision
  } cases[] = {
      {9, "120", 280, "Gain by week settings\r\n9\r\n120\r\n280\r\n", 120},
      {-2, "0", 0, "Gain by week settings\r\n-2\r\n0\r\n0\r\n", 0},
      {1, "55.25", 7, "Gain by week settings\r\n1\r\n55.25\r\n7\r\n", 55.25},
      {-32768, "-3.5", 1, "Gain by week settings\r\n-32768\r\n-3.5\r\n1\r\n", -3.5},
      {32767, "1.5e+30", 280, "Gain by week settings\r\n32767\r\n1.5e+30\r\n280\r\n", 1.5e30},
  };
  for (const auto& c : cases) {
    const std::string text = diary::FormatSettings(c.driver, c.base, c.days);
    // The exact bytes are checked before parsing, which tells a writer's failure from a reader's.
    EXPECT_EQ(text, c.text);
    const Outcome got = Parse(text);
    double base = 0;
    // 1.5e30 needs more bits than a Real6 has, so the written number is rounded before the
    // comparison.
    ASSERT_TRUE(platform::RoundToReal6(c.base_value, base));
    EXPECT_EQ(got.driver, c.driver) << c.text;
    EXPECT_EQ(got.base, base) << c.text;
    EXPECT_EQ(got.days, c.days) << c.text;
    EXPECT_EQ(got.pending, 0) << c.text;
  }
}

TEST(DailyRecord, WeightPlaceAndSize) {
  // Days count from 1 and a record takes 274 bytes, so day 1 starts at 274 and day 280 at 280 *
  // 274 = 76720.
  EXPECT_EQ(diary::RecordOffset(1), 274u);
  EXPECT_EQ(diary::RecordOffset(280), 76720u);
  EXPECT_EQ(diary::RecordOffset(280) + diary::RecordSize, 281u * 274u);
  // Tries every possible short read of a record: 5 bytes hold no weight, 6 do.
  for (std::size_t delivered = 0; delivered <= diary::RecordSize; ++delivered)
    EXPECT_EQ(diary::HoldsWeight(delivered), delivered >= 6) << delivered;
}

// The weight goes into its six bytes; every other byte of the file stays.
TEST(DailyRecord, PutWeightWritesOnlyTheWeight) {
  // Six different bytes, none equal to the 0xA5 filler, so a swapped or shifted byte shows.
  const platform::Real6 weight{0x86, 1, 2, 3, 4, 0x28};
  for (const int day : {1, 2, 280}) {
    // The file ends exactly with the day's record, for day 2 at 548 + 274 = 822 bytes.
    std::vector<std::uint8_t> file(diary::RecordOffset(day) + diary::RecordSize, 0xA5);
    diary::PutWeight(file, day, weight);
    for (std::size_t i = 0; i < file.size(); ++i) {
      // Wraps to a huge number for bytes before the record, so the next line tests `i` against the
      // offset before using it as an index.
      const std::size_t at = i - diary::RecordOffset(day);
      const std::uint8_t expected = i >= diary::RecordOffset(day) && at < 6 ? weight[at] : 0xA5;
      // Stops at the first difference instead of reporting thousands of bytes.
      ASSERT_EQ(file[i], expected) << "day " << day << ", first differing byte " << i;
    }
  }
}

TEST(DailyRecord, WeightChanges) {
  using platform::Real6;
  // A first byte of 0 means empty, whatever the other five hold. For w120, 0x87 gives the factor
  // 2^6 = 64 and 0x70 the fraction 1 + 112/128, so 64 * 1.875 = 120.
  const Real6 empty{}, stray_empty{0, 9, 9, 9, 9, 9}, w120{0x87, 0, 0, 0, 0, 0x70}, w121{0x87, 0, 0, 0, 0, 0x72};
  const struct {
    const char* name;
    Real6 now, weight;
    bool changes;
  } cases[] = {
      {"the same weight", w120, w120, false},
      {"another weight", w120, w121, true},
      {"a weight into an empty record", empty, w120, true},
      {"emptied", w120, empty, true},
      {"empty over empty", empty, empty, false},
      {"empty over an empty record with stray bytes", stray_empty, empty, false},
      {"a weight over an empty record with stray bytes", stray_empty, w120, true},
  };
  // Comparing all six bytes would not be enough: two empty weights count as the same even where
  // their stray bytes differ.
  for (const auto& c : cases) EXPECT_EQ(diary::WeightChanges(c.now, c.weight), c.changes) << c.name;
}

}  // namespace
