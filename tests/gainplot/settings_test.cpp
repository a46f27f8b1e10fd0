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
  return {PlotterSettings.DriverNumber, PlotterSettings.BaseWeight, PlotterSettings.DayCount, PendingFileError};
}

struct Case {
  const char* name;
  std::string text;
  Outcome expected;
};

const std::string Z(1, '\x1a');
const std::string Nul(1, '\0');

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

TEST(ReadSettings, TokensAndLines) {
  for (const Case& c : Cases) {
    const Outcome got = ReadFrom(c.text);
    EXPECT_EQ(got.driver, c.expected.driver) << c.name;
    EXPECT_EQ(got.base, c.expected.base) << c.name;
    EXPECT_EQ(got.days, c.expected.days) << c.name;
    EXPECT_EQ(got.pending, c.expected.pending) << c.name;
  }
}

TEST(ReadSettings, BaseWeightHasReal6Precision) {
  const Outcome got = ReadFrom("x\r\n9\r\n0.1\r\n1\r\n");
  double expected = 0;
  ASSERT_TRUE(platform::RoundToReal6(0.1, expected));
  EXPECT_EQ(got.base, expected);
  EXPECT_EQ(ReadFrom("x\r\n9\r\n1e38\r\n1\r\n").base, []() {
    double v = 0;
    platform::RoundToReal6(1e38, v);
    return v;
  }());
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
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(dir.path);
  gainplot::ResetPlotterState();
  gainplot::ReadSettings();
  std::filesystem::current_path(old);
  EXPECT_NE(PendingFileError, 0);
  EXPECT_EQ(PlotterSettings.DriverNumber, 0);
}

TEST(ReadSettings, HostileBytesNeverCrash) {
  std::mt19937 random(1);
  for (int i = 0; i < 2000; ++i) {
    std::string text(random() % 200, '\0');
    for (char& c : text) c = static_cast<char>(random() % 64 == 0 ? '\r' : random());
    ReadFrom(text);
  }
  // A huge file with no line end is consumed by the first line's skip.
  EXPECT_EQ(ReadFrom(std::string(50'000'000, '7')).driver, 0);
  // A huge token is consumed whole.
  EXPECT_EQ(ReadFrom("x\r\n" + std::string(10'000'000, '1')).pending, 106);
}

}  // namespace
