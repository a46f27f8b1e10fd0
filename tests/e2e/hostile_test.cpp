// SPDX-License-Identifier: GPL-2.0-or-later
// Hostile inputs, end to end: each data file of gainplot and normchart
// replaced by something that is not a sound file (a folder, a fifo, a
// device, a broken link, nothing, a byte, a huge file, damaged contents),
// the real program run on it in a temporary folder. Each case says its exit
// code, its standard output, and the screenshot it leaves: none, or the
// same picture as a run on a plain folder that differs in the way the case
// should amount to (the file missing, a chart without a line). Every run
// ends within 5 seconds and no sanitizer speaks.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/runtime/real6.h"
#include "tests/support/support.h"

namespace {

using testsupport::Image;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::TempDir;

constexpr int RecordSize = 274;
constexpr double CaseSeconds = 5;

// ---------------------------------------------------------------- folders

const char* const GainplotFiles[] = {"EGAVGA.BGI", "SANS.CHR", "GOTH.CHR"};
const char* const KitFiles[] = {"4x6.fon", "8x8.FON", "Error.msg"};

std::string Settings(const std::string& driver, const std::string& base, const std::string& days) {
  return "gbw settings\r\n" + driver + "\r\n" + base + "\r\n" + days + "\r\n";
}

std::string Real6Bytes(double v) {
  platform::Real6 r{};
  if (!platform::DoubleToReal6(v, r)) std::abort();
  return std::string(r.begin(), r.end());
}

// "evday.dat" of records 0 to `days`, record d weighing base + gain(d).
std::string Diary(int days, double base, const std::function<double(int)>& gain) {
  std::string bytes(static_cast<std::size_t>(days + 1) * RecordSize, '\x55');
  for (int d = 1; d <= days; ++d)
    bytes.replace(static_cast<std::size_t>(d) * RecordSize, 6, Real6Bytes(base + gain(d)));
  return bytes;
}

// A term that rises to 28 over 280 days, base weight 120, driver 9.
void GainplotFolder(const TempDir& dir) {
  for (const char* name : GainplotFiles) dir.CopyShare(name);
  dir.Write("gbw.cfg", Settings("9", "120", "280"));
  dir.Write("evday.dat", Diary(280, 120, [](int d) { return d / 10.0; }));
}

void KitFolder(const TempDir& dir) {
  for (const char* name : KitFiles) dir.CopyShare(name);
}

// The ways a file can be there without being a readable file.
enum Hostile { AsFolder, AsFifo, ToDevZero, ToDevUrandom, Dangling, Loop, Empty, OneByte };
const char* const HostileNames[] = {"Folder", "Fifo", "DevZero", "DevUrandom", "Dangling", "Loop", "Empty", "OneByte"};

void MakeHostile(const TempDir& dir, const std::string& name, Hostile kind) {
  const std::string path = dir.File(name);
  ::unlink(path.c_str());
  bool ok = true;
  switch (kind) {
    case AsFolder: ok = ::mkdir(path.c_str(), 0755) == 0; break;
    case AsFifo: ok = ::mkfifo(path.c_str(), 0644) == 0; break;  // no writer, ever
    case ToDevZero: ok = ::symlink("/dev/zero", path.c_str()) == 0; break;
    case ToDevUrandom: ok = ::symlink("/dev/urandom", path.c_str()) == 0; break;
    case Dangling: ok = ::symlink("nowhere/at/all", path.c_str()) == 0; break;
    case Loop:
      ok = ::symlink((name + ".loop").c_str(), path.c_str()) == 0 &&
           ::symlink(name.c_str(), (path + ".loop").c_str()) == 0;
      break;
    case Empty: dir.Write(name, std::string()); break;
    case OneByte: dir.Write(name, std::string("9")); break;
  }
  if (!ok) std::abort();
}

// A file of `size` bytes that takes no room (a hole), after `head`.
void Sparse(const TempDir& dir, const std::string& name, off_t size, const std::string& head = "") {
  dir.Write(name, head);
  if (::truncate(dir.File(name).c_str(), size) != 0) std::abort();
}

// The driver and font files' checksum, so damage past it is what is tested.
void FixChecksum(std::string& bytes) {
  std::uint32_t hash = 2166136261u;
  for (std::size_t i = 0; i + 4 < bytes.size(); ++i) hash = (hash ^ static_cast<std::uint8_t>(bytes[i])) * 16777619u;
  for (int i = 0; i < 4; ++i) bytes[bytes.size() - 4 + i] = static_cast<char>(hash >> (8 * i));
}

void Patch(const TempDir& dir, const std::string& name, const std::function<void(std::string&)>& change) {
  std::string bytes = testsupport::ReadFile(testsupport::ShareDir() + "/" + name);
  change(bytes);
  dir.Write(name, bytes);
}

// ------------------------------------------------------------- running

struct Outcome {
  RunResult run;
  bool shot = false;
  Image image;
};

Outcome RunIn(const std::string& program, const TempDir& dir) {
  RunOptions options;
  options.env = {"GAINCHART_DISPLAY=headless", "GAINCHART_SCREENSHOT=" + dir.File("shot.png")};
  options.stdin_null = true;  // every key wait ends at once, as Enter
  options.timeout_seconds = CaseSeconds;
  Outcome o;
  o.run = testsupport::RunProgram(program, dir.path, options);
  std::string error;
  o.shot = testsupport::FileExists(dir.File("shot.png"));
  if (o.shot) {
    EXPECT_TRUE(testsupport::ReadPng(dir.File("shot.png"), o.image, &error)) << error;
  }
  return o;
}

bool SanitizerSpoke(const std::string& err) {
  return err.find("Sanitizer") != std::string::npos || err.find("runtime error:") != std::string::npos;
}

// The plain folders the cases are measured against, run once each.
enum Reference { NoShot, Chart, ChartNoLine, ChartNoSans, ChartNoGoth, Kit, KitNo4x6, KitNo8x8, KitNoErrorMsg };

const Outcome& ReferenceRun(Reference which) {
  static std::map<Reference, Outcome> done;
  auto found = done.find(which);
  if (found != done.end()) return found->second;
  TempDir dir;
  const bool kit = which >= Kit;
  if (kit) KitFolder(dir);
  else GainplotFolder(dir);
  switch (which) {
    case ChartNoLine: ::unlink(dir.File("evday.dat").c_str()); break;
    case ChartNoSans: ::unlink(dir.File("SANS.CHR").c_str()); break;
    case ChartNoGoth: ::unlink(dir.File("GOTH.CHR").c_str()); break;
    case KitNo4x6: ::unlink(dir.File("4x6.fon").c_str()); break;
    case KitNo8x8: ::unlink(dir.File("8x8.FON").c_str()); break;
    case KitNoErrorMsg: ::unlink(dir.File("Error.msg").c_str()); break;
    default: break;
  }
  Outcome o = RunIn(kit ? "normchart" : "gainplot", dir);
  EXPECT_EQ(o.run.exit_code, 0) << "reference " << which << ": " << o.run.err;
  EXPECT_TRUE(o.shot) << "reference " << which;
  return done.emplace(which, std::move(o)).first->second;
}

// Pixels that differ; with a name, the first few are reported as failures.
int Differences(const Image& got, const Image& want, const std::string& name = "") {
  if (got.width != want.width || got.height != want.height) {
    if (!name.empty())
      ADD_FAILURE() << name << ": " << got.width << "x" << got.height << " instead of " << want.width << "x"
                    << want.height;
    return -1;
  }
  int wrong = 0;
  for (int y = 0; y < got.height; ++y)
    for (int x = 0; x < got.width; ++x)
      if (got.At(x, y) != want.At(x, y) && ++wrong <= 3 && !name.empty())
        ADD_FAILURE() << name << ": pixel " << x << "," << y << " is " << std::hex << got.At(x, y) << " not "
                      << want.At(x, y);
  return wrong;
}

// --------------------------------------------------------------- cases

struct Case {
  std::string name;
  bool kit;                                  // normchart (else gainplot)
  std::function<void(const TempDir&)> make;  // changes the plain folder
  int exit_code;
  Reference shot;        // NoShot: no screenshot may be written
  std::string out;       // standard output exactly; "=" as the reference run's
  std::string err;       // a text standard error must hold; "" for nothing at all
  bool by_mode = false;  // unreadable by its mode alone, which does not stop root
};

const std::string Overflow = "Runtime error 205 at 0001:0001.\r\n";
const std::string ScaleOverflow = "Runtime error 205 at 0001:0002.\r\n";
const std::string RangeOverflow = "Runtime error 207 at 0001:0002.\r\n";
const std::string CellFontShort = "Runtime error 100 at 0002:0001.\r\n";
const std::string GlyphFileShort = "Runtime error 100 at 0002:0010.\r\n";

std::function<void(const TempDir&)> MakeFile(const std::string& name, Hostile kind) {
  return [name, kind](const TempDir& dir) { MakeHostile(dir, name, kind); };
}

std::function<void(const TempDir&)> WriteFile(const std::string& name, const std::string& bytes) {
  return [name, bytes](const TempDir& dir) { dir.Write(name, bytes); };
}

std::function<void(const TempDir&)> WriteSettings(const std::string& text) { return WriteFile("gbw.cfg", text); }

// One day's weight given as six raw bytes, every other day at the base.
std::function<void(const TempDir&)> DayWeightBytes(const std::string& weight) {
  return [weight](const TempDir& dir) {
    std::string diary = Diary(280, 120, [](int) { return 0.0; });
    diary.replace(140 * RecordSize, 6, weight);
    dir.Write("evday.dat", diary);
  };
}

std::function<void(const TempDir&)> Rename(const std::vector<std::pair<std::string, std::string>>& names) {
  return [names](const TempDir& dir) {
    for (const auto& [from, to] : names)
      if (::rename(dir.File(from).c_str(), dir.File(to).c_str()) != 0) std::abort();
  };
}

void AddFileKinds(std::vector<Case>& cases) {
  for (int k = AsFolder; k <= OneByte; ++k) {
    const auto kind = static_cast<Hostile>(k);
    const std::string suffix = HostileNames[k];
    const bool unopenable = kind != Empty && kind != OneByte;
    // Settings that cannot be read give driver 0: nothing is shown.
    cases.push_back({"GbwCfg" + suffix, false, MakeFile("gbw.cfg", kind), 0, NoShot, "", ""});
    // Records that cannot be read give no weight: the chart has no line.
    cases.push_back({"EvdayDat" + suffix, false, MakeFile("evday.dat", kind), 0, ChartNoLine, "", ""});
    cases.push_back({"EgavgaBgi" + suffix, false, MakeFile("EGAVGA.BGI", kind), 1, NoShot, "",
                     unopenable && kind != Dangling ? "EGAVGA.BGI cannot be read"
                     : kind == Dangling             ? "EGAVGA.BGI missing"
                                                    : "EGAVGA.BGI not a file of this graphics library"});
    cases.push_back({"SansChr" + suffix, false, MakeFile("SANS.CHR", kind), 0, ChartNoSans, "", "SANS.CHR"});
    cases.push_back({"GothChr" + suffix, false, MakeFile("GOTH.CHR", kind), 0, ChartNoGoth, "", "GOTH.CHR"});
    // The kit's files: one that cannot be opened counts as missing; one that
    // opens but is shorter than a font ends the run with the read error.
    if (unopenable) {
      cases.push_back({"Kit4x6Fon" + suffix, true, MakeFile("4x6.fon", kind), 0, KitNo4x6, "=", ""});
      cases.push_back({"Kit8x8Fon" + suffix, true, MakeFile("8x8.FON", kind), 0, KitNo8x8, "=", ""});
      cases.push_back({"KitErrorMsg" + suffix, true, MakeFile("Error.msg", kind), 0, KitNoErrorMsg, "=", ""});
    } else {
      cases.push_back({"Kit4x6Fon" + suffix, true, MakeFile("4x6.fon", kind), 100, NoShot, GlyphFileShort, ""});
      cases.push_back({"Kit8x8Fon" + suffix, true, MakeFile("8x8.FON", kind), 100, NoShot, CellFontShort, ""});
      // An empty or one-line "Error.msg" only empties the texts.
      cases.push_back({"KitErrorMsg" + suffix, true, MakeFile("Error.msg", kind), 0, Kit, "", ""});
    }
  }
}

void AddUnreadableByMode(std::vector<Case>& cases) {
  const auto mode_zero = [](const std::string& name) {
    return [name](const TempDir& dir) { ::chmod(dir.File(name).c_str(), 0); };
  };
  cases.push_back({"GbwCfgModeZero", false, mode_zero("gbw.cfg"), 0, NoShot, "", "", true});
  cases.push_back({"EvdayDatModeZero", false, mode_zero("evday.dat"), 0, ChartNoLine, "", "", true});
  cases.push_back({"Kit4x6FonModeZero", true, mode_zero("4x6.fon"), 0, KitNo4x6, "=", "", true});
}

void AddHugeFiles(std::vector<Case>& cases) {
  cases.push_back({"EvdayDatSparseGigabyte", false,
                   [](const TempDir& dir) { Sparse(dir, "evday.dat", off_t{1} << 30); }, 0, ChartNoLine, "", ""});
  // 100 MB of one line: line 1 never ends, so no value is read.
  cases.push_back({"GbwCfgHundredMegabytesNoLineEnd", false,
                   [](const TempDir& dir) { Sparse(dir, "gbw.cfg", 100 << 20, "gbw settings 9 120 280"); }, 0, NoShot,
                   "", ""});
  // The driver number a token of 100 MB: its first 32 digits are too large.
  cases.push_back({"GbwCfgHundredMegabyteToken", false,
                   [](const TempDir& dir) { dir.Write("gbw.cfg", "gbw settings\r\n" + std::string(100 << 20, '7')); },
                   0, NoShot, "", ""});
  cases.push_back({"KitErrorMsgTenMegabytesOneLine", true,
                   [](const TempDir& dir) { dir.Write("Error.msg", std::string(10 << 20, 'E')); }, 0, Kit, "", ""});
}

void AddDamagedWeights(std::vector<Case>& cases) {
  // Exponent 0 is the value 0, whatever follows: no gain.
  cases.push_back({"WeightExponentZero", false, DayWeightBytes(std::string("\x00\xff\xff\xff\xff\x7f", 6)), 0,
                   ChartNoLine, "", ""});
  // Exponent 255: about 8.5E37, a gain that cannot be scaled to pixels.
  cases.push_back({"WeightExponent255", false, DayWeightBytes(std::string("\xff\x00\x00\x00\x00\x00", 6)), 205, NoShot,
                   ScaleOverflow, ""});
  // The sign bit: a negative weight, below the base.
  cases.push_back({"WeightSignBit", false, DayWeightBytes(Real6Bytes(-130)), 0, ChartNoLine, "", ""});
  // All FF: the most negative value; its difference still rounds into range.
  cases.push_back({"WeightAllFF", false, DayWeightBytes(std::string(6, '\xff')), 0, ChartNoLine, "", ""});
  // Largest weight over the most negative base: the gain itself overflows.
  cases.push_back({"GainOverflow", false,
                   [](const TempDir& dir) {
                     dir.Write("gbw.cfg", Settings("9", "-1.7E38", "280"));
                     DayWeightBytes(std::string("\xff\xff\xff\xff\xff\x7f", 6))(dir);
                   },
                   205, NoShot, Overflow, ""});
  // A gain of 1E9 lies 1E10 pixels up.
  cases.push_back(
      {"GainBeyondPixelRange", false, DayWeightBytes(Real6Bytes(120 + 1e9)), 207, NoShot, RangeOverflow, ""});
}

// A literal with its NUL bytes.
template <std::size_t N>
std::string Bytes(const char (&text)[N]) {
  return std::string(text, N - 1);
}

void AddSettingsText(std::vector<Case>& cases) {
  const std::string thousand_nines(1000, '9');
  const std::string thousand_digits = std::string(999, '0') + "9";
  const struct {
    const char* name;
    std::string text;
    int exit_code;
    Reference shot;
    const char* err;
  } texts[] = {
      {"NulBytesAroundTokens", Bytes("\0\0\r\n\0009\0\r\n\0 120\r\n280\0\r\n"), 0, Chart, ""},
      {"CtrlZBeforeDriver",
       "gbw settings\r\n\x1a"
       "9\r\n120\r\n280\r\n",
       0, NoShot, ""},
      {"CtrlZBeforeBase",
       "gbw settings\r\n9\r\n\x1a"
       "120\r\n280\r\n",
       0, ChartNoLine, ""},
      {"CtrlZBeforeDays",
       "gbw settings\r\n9\r\n120\r\n\x1a"
       "280\r\n",
       0, ChartNoLine, ""},
      {"CtrlZInLineOne", "gbw \x1asettings\r\n9\r\n120\r\n280\r\n", 0, NoShot, ""},
      {"CtrlZAfterDays", "gbw settings\r\n9\r\n120\r\n280\x1a junk\r\n", 0, Chart, ""},
      {"ThousandDigitDriverTooLarge", "x\r\n" + thousand_nines + "\r\n120\r\n280\r\n", 0, NoShot, ""},
      {"ThousandDigitDriverOfZeros", "x\r\n" + thousand_digits + "\r\n120\r\n280\r\n", 0, NoShot, ""},
      {"ThousandDigitBase", "x\r\n9\r\n" + thousand_nines + "\r\n280\r\n", 1, NoShot, "pending"},
      {"ThousandDigitDays", "x\r\n9\r\n120\r\n" + thousand_nines + "\r\n", 1, NoShot, "pending"},
      {"DollarAloneDriver", "x\r\n$\r\n120\r\n280\r\n", 0, NoShot, ""},
      {"DollarAloneDays", "x\r\n9\r\n120\r\n$\r\n", 1, NoShot, "pending"},
      {"HugeExponentBase", "x\r\n9\r\n1e9999\r\n280\r\n", 1, NoShot, "pending"},
      {"MinusZeroDriver", "x\r\n-0\r\n120\r\n280\r\n", 0, NoShot, ""},
      {"MinusZeroDays", "x\r\n9\r\n120\r\n-0\r\n", 0, ChartNoLine, ""},
      {"TabsAndSpacesAroundTokens", "x\r\n \t 9\t \r\n\t120 \t\r\n   280\t\t\r\n", 0, Chart, ""},
  };
  for (const auto& t : texts) cases.push_back({t.name, false, WriteSettings(t.text), t.exit_code, t.shot, "", t.err});
}

void AddDamagedDriversAndFonts(std::vector<Case>& cases) {
  const auto truncated = [](const std::string& name) {
    return [name](const TempDir& dir) { Patch(dir, name, [](std::string& b) { b.resize(b.size() / 2); }); };
  };
  const auto oversized = [](const std::string& name) {
    return [name](const TempDir& dir) {
      Patch(dir, name, [](std::string& b) {
        b.insert(b.size() - 4, std::string(70000, '\0'));
        FixChecksum(b);
      });
    };
  };
  // A count field pointing past the end, with a checksum that matches.
  const auto count_past_end = [](const std::string& name, std::size_t at) {
    return [name, at](const TempDir& dir) {
      Patch(dir, name, [at](std::string& b) {
        b[at] = '\xff';
        b[at + 1] = '\x7f';
        FixChecksum(b);
      });
    };
  };
  cases.push_back({"DriverTruncated", false, truncated("EGAVGA.BGI"), 1, NoShot, "", "EGAVGA.BGI damaged"});
  cases.push_back({"DriverOversized", false, oversized("EGAVGA.BGI"), 1, NoShot, "", "EGAVGA.BGI damaged"});
  cases.push_back({"DriverCountPastEnd", false, count_past_end("EGAVGA.BGI", 10), 1, NoShot, "", "EGAVGA.BGI damaged"});
  cases.push_back(
      {"DriverModeCountPastEnd", false, count_past_end("EGAVGA.BGI", 24), 1, NoShot, "", "EGAVGA.BGI damaged"});
  cases.push_back({"SansTruncated", false, truncated("SANS.CHR"), 0, ChartNoSans, "", "SANS.CHR damaged"});
  cases.push_back({"GothOversized", false, oversized("GOTH.CHR"), 0, ChartNoGoth, "", "GOTH.CHR damaged"});
  cases.push_back(
      {"SansCharacterCountPastEnd", false, count_past_end("SANS.CHR", 12), 0, ChartNoSans, "", "SANS.CHR damaged"});
  cases.push_back(
      {"GothVertexCountPastEnd", false, count_past_end("GOTH.CHR", 28), 0, ChartNoGoth, "", "GOTH.CHR damaged"});
  // The first glyph's first vertex far past the vertex table.
  cases.push_back({"SansVertexOffsetPastEnd", false,
                   [](const TempDir& dir) {
                     Patch(dir, "SANS.CHR", [](std::string& b) {
                       b[30 + 1] = '\xf0';
                       b[30 + 2] = '\x7f';
                       FixChecksum(b);
                     });
                   },
                   0, ChartNoSans, "", "SANS.CHR damaged"});
  // Every vertex at the far corner of the font's range: the strokes run off
  // the screen and are cut there.
  cases.push_back({"GothStrokesFarOffScreen", false,
                   [](const TempDir& dir) {
                     Patch(dir, "GOTH.CHR", [](std::string& b) {
                       const std::size_t count =
                           static_cast<std::uint8_t>(b[12]) | (static_cast<std::uint8_t>(b[13]) << 8);
                       for (std::size_t at = 30 + 5 * count; at + 4 < b.size(); at += 2)
                         if (b[at] != '\x80') {
                           b[at] = (at / 2) % 2 ? '\x7f' : '\x81';
                           b[at + 1] = (at / 4) % 2 ? '\x7f' : '\x81';
                         }
                       FixChecksum(b);
                     });
                   },
                   0, Chart /* size only */, "", ""});
  cases.push_back({"CellFont2047Bytes", true,
                   [](const TempDir& dir) { Patch(dir, "8x8.FON", [](std::string& b) { b.resize(2047); }); }, 100,
                   NoShot, CellFontShort, ""});
  cases.push_back({"CellFontOneMegabyte", true,
                   [](const TempDir& dir) { Patch(dir, "8x8.FON", [](std::string& b) { b.resize(1 << 20, '\xaa'); }); },
                   0, Kit, "", ""});
  cases.push_back({"GlyphFile284Bytes", true,
                   [](const TempDir& dir) { Patch(dir, "4x6.fon", [](std::string& b) { b.resize(284); }); }, 100,
                   NoShot, GlyphFileShort, ""});
}

void AddUpperCaseNames(std::vector<Case>& cases) {
  cases.push_back({"UpperCaseGainplotFiles", false,
                   Rename({{"gbw.cfg", "GBW.CFG"}, {"evday.dat", "EVDAY.DAT"}, {"SANS.CHR", "sans.chr"}}), 0, Chart, "",
                   ""});
  cases.push_back({"UpperCaseKitFiles", true,
                   Rename({{"4x6.fon", "4X6.FON"}, {"8x8.FON", "8X8.FON"}, {"Error.msg", "ERROR.MSG"}}), 0, Kit, "",
                   ""});
}

// The huge files are read whole in one case: built apart as
// hostile_huge_e2e_test, which runs alone, so the 5 seconds are its own.
#ifdef HOSTILE_HUGE_FILES
constexpr bool HugeFilesOnly = true;
#else
constexpr bool HugeFilesOnly = false;
#endif

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  if (HugeFilesOnly) {
    AddHugeFiles(cases);
    return cases;
  }
  AddFileKinds(cases);
  AddUnreadableByMode(cases);
  AddDamagedWeights(cases);
  AddSettingsText(cases);
  AddDamagedDriversAndFonts(cases);
  AddUpperCaseNames(cases);
  return cases;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class HostileInput : public testing::TestWithParam<Case> {};

TEST_P(HostileInput, EndsAsItShould) {
  const Case& c = GetParam();
  if (c.by_mode && ::geteuid() == 0)
    GTEST_SKIP() << "root reads a file whatever its mode; the folder, fifo and device cases stand for it";
  TempDir dir;
  if (c.kit) KitFolder(dir);
  else GainplotFolder(dir);
  c.make(dir);
  const Outcome o = RunIn(c.kit ? "normchart" : "gainplot", dir);
  ASSERT_FALSE(o.run.timed_out) << "still running after " << CaseSeconds << " s";
  EXPECT_EQ(o.run.signal, 0);
  EXPECT_EQ(o.run.exit_code, c.exit_code) << o.run.err;
  EXPECT_FALSE(SanitizerSpoke(o.run.err)) << o.run.err;
  if (c.err.empty()) EXPECT_EQ(o.run.err, "");
  else EXPECT_NE(o.run.err.find(c.err), std::string::npos) << o.run.err;
  if (c.shot == NoShot) {
    EXPECT_FALSE(o.shot);
    EXPECT_EQ(o.run.out, c.out);
    return;
  }
  const Outcome& want = ReferenceRun(c.shot);
  EXPECT_EQ(o.run.out, c.out == "=" ? want.run.out : c.out);
  ASSERT_TRUE(o.shot);
  if (c.name == "GothStrokesFarOffScreen") {
    EXPECT_EQ(o.image.width, want.image.width);
    EXPECT_EQ(o.image.height, want.image.height);
    return;
  }
  EXPECT_EQ(Differences(o.image, want.image, c.name), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, HostileInput, testing::ValuesIn(AllCases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

#ifndef HOSTILE_HUGE_FILES
// The references themselves: a missing kit file is reported before the
// chart, and each reference picture differs from the plain one.
TEST(HostileReference, EachReferenceIsTheOutcomeItStandsFor) {
  EXPECT_EQ(ReferenceRun(KitNo4x6).run.out.rfind("Kestrel Error #1 in procedure #0\r\n(", 0), 0u)
      << ReferenceRun(KitNo4x6).run.out;
  EXPECT_EQ(ReferenceRun(KitNoErrorMsg).run.out,
            "Kestrel Error #0 in procedure #0\r\n(Error.MSG missing in InitGraphic).  Hit enter: ");
  EXPECT_EQ(ReferenceRun(KitNo8x8).run.out, "");
  EXPECT_EQ(ReferenceRun(Kit).run.out, "");
  EXPECT_EQ(ReferenceRun(Chart).run.out, "");
  for (Reference r : {ChartNoLine, ChartNoSans, ChartNoGoth})
    EXPECT_GT(Differences(ReferenceRun(r).image, ReferenceRun(Chart).image), 0) << r;
  EXPECT_GT(Differences(ReferenceRun(KitNo4x6).image, ReferenceRun(Kit).image), 0);
  // normchart writes no text through standard output in graphics mode, and
  // its texts do not depend on "Error.msg": both pictures are the plain one.
  EXPECT_EQ(Differences(ReferenceRun(KitNo8x8).image, ReferenceRun(Kit).image, "no 8x8.FON"), 0);
  EXPECT_EQ(Differences(ReferenceRun(KitNoErrorMsg).image, ReferenceRun(Kit).image, "no Error.msg"), 0);
}

// "evday.dat" cut at every byte of its first three records (record 0, never
// read, and the records of days 1 and 2), with a day count of 2:
// a day whose six weight bytes all arrived has its weight, any other day
// repeats the last weight that did. Each cut is measured against a whole
// file holding the weights that cut must give.
class CutDiary : public testing::TestWithParam<int> {};

constexpr int CutChunks = 12;
constexpr int FirstCut = 0, LastCut = 3 * RecordSize;

TEST_P(CutDiary, EachDayKeepsTheLastWholeWeight) {
  const std::string whole = Diary(2, 120, [](int d) { return 10.0 * d; });  // gains 10 and 20
  std::map<int, Image> expected;                                            // by the number of weights that arrive
  for (int cut = FirstCut + GetParam(); cut <= LastCut; cut += CutChunks) {
    const int weights = cut >= 2 * RecordSize + 6 ? 2 : cut >= RecordSize + 6 ? 1 : 0;
    if (!expected.count(weights)) {
      TempDir ref;
      GainplotFolder(ref);
      ref.Write("gbw.cfg", Settings("9", "120", "2"));
      ref.Write("evday.dat",
                Diary(2, 120, [weights](int d) { return weights == 0 ? 0.0 : 10.0 * std::min(d, weights); }));
      const Outcome o = RunIn("gainplot", ref);
      ASSERT_TRUE(o.shot && o.run.exit_code == 0) << o.run.err;
      expected[weights] = o.image;
    }
    TempDir dir;
    GainplotFolder(dir);
    dir.Write("gbw.cfg", Settings("9", "120", "2"));
    dir.Write("evday.dat", whole.substr(0, static_cast<std::size_t>(cut)));
    const Outcome o = RunIn("gainplot", dir);
    ASSERT_FALSE(o.run.timed_out) << "cut " << cut;
    EXPECT_EQ(o.run.exit_code, 0) << "cut " << cut << ": " << o.run.err;
    EXPECT_EQ(o.run.out, "") << "cut " << cut;
    EXPECT_FALSE(SanitizerSpoke(o.run.err)) << o.run.err;
    ASSERT_TRUE(o.shot) << "cut " << cut;
    EXPECT_EQ(Differences(o.image, expected[weights], "cut " + std::to_string(cut)), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryByte, CutDiary, testing::Range(0, CutChunks));
#endif

}  // namespace
