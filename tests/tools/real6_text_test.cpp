// SPDX-License-Identifier: GPL-2.0-or-later
// Weights as text: the fewest digits that give back the same six bytes.
#include "utils/csv/real6_text.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using gaincsv::FormatReal6;
using gaincsv::ParseReal6;
using platform::Real6;

// Checks the two directions between six-byte weights and text against each other. Known pairs pin
// the exact digits FormatReal6 gives and the bytes ParseReal6 makes of them; random patterns then
// go through both and must return unchanged. A last table sorts texts that are read, malformed or
// too large or small to store. Patterns whose first byte is zero stay out of the round trips,
// since they mean an empty weight.
TEST(Real6Text, KnownValuesGetTheirShortestDigits) {
  const struct {
    Real6 bytes;
    const char* text;
  } cases[] = {
      {{0x7F, 0, 0, 0, 0, 0}, "0.25"},
      {{0x81, 0, 0, 0, 0, 0}, "1"},
      {{0x81, 0, 0, 0, 0, 0x80}, "-1"},
      {{0x86, 0, 0, 0, 0, 0x28}, "42"},
      {{0x89, 0, 0, 0, 0, 0x0C}, "280"},
      {{0x7D, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C}, "0.1"},  // not the double nearest to 0.1
      {{0x88, 0, 0, 0, 0x80, 0x03}, "131.5"},
      {{0x01, 0, 0, 0, 0, 0}, "2.938735877056e-39"},  // the smallest size
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatReal6(c.bytes), c.text);
    Real6 back{};
    ASSERT_EQ(ParseReal6(c.text, back), gaincsv::NumberOk) << c.text;
    EXPECT_EQ(back, c.bytes) << c.text;
  }
}

TEST(Real6Text, EveryPatternComesBackByteForByte) {
  // A fixed seed gives the same patterns on every run, so a failure can be repeated.
  std::mt19937_64 random(274);
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t bits = random();
    Real6 r;
    // The low 48 bits fill the bytes from the lowest up; the top 16 are not used.
    for (int b = 0; b < 6; ++b) r[b] = static_cast<std::uint8_t>(bits >> (8 * b));
    if (r[0] == 0) continue;  // a zero pattern is an empty weight, not text
    const std::string text = FormatReal6(r);
    Real6 back{};
    ASSERT_EQ(ParseReal6(text, back), gaincsv::NumberOk) << text;
    ASSERT_EQ(back, r) << text;
  }
}

TEST(Real6Text, ReadingSortsBadAndOutOfRangeText) {
  // The limits lie just under 2^127, about 1.701e38, and at 2^-128, about 2.94e-39. So 1.7e38 and
  // 3e-39 fit, while 1.8e38 and 2e-39 do not. A nonzero number that is too small, even 1e-400, is
  // refused rather than turned into zero, but 0e999 is a plain zero.
  const struct {
    const char* text;
    gaincsv::NumberResult result;
  } cases[] = {
      {"120.5", gaincsv::NumberOk},
      {" 120.5\t", gaincsv::NumberOk},
      {"+5", gaincsv::NumberOk},
      {".5", gaincsv::NumberOk},
      {"5.", gaincsv::NumberOk},
      {"-0", gaincsv::NumberOk},
      {"1.7e38", gaincsv::NumberOk},
      {"3e-39", gaincsv::NumberOk},
      {"0e999", gaincsv::NumberOk},
      {"", gaincsv::NumberBad},
      {"abc", gaincsv::NumberBad},
      {"1.2.3", gaincsv::NumberBad},
      {"inf", gaincsv::NumberBad},
      {"nan", gaincsv::NumberBad},
      {"0x10", gaincsv::NumberBad},
      {"1e", gaincsv::NumberBad},
      {"1,5", gaincsv::NumberBad},
      {"- 1", gaincsv::NumberBad},
      {".", gaincsv::NumberBad},
      {"12x", gaincsv::NumberBad},
      {"1.8e38", gaincsv::NumberOutOfRange},
      {"-1e39", gaincsv::NumberOutOfRange},
      {"2e-39", gaincsv::NumberOutOfRange},
      {"1e-400", gaincsv::NumberOutOfRange},
      {"1e400", gaincsv::NumberOutOfRange},
  };
  for (const auto& c : cases) {
    Real6 r{};
    EXPECT_EQ(ParseReal6(c.text, r), c.result) << '"' << c.text << '"';
  }
}

}  // namespace
