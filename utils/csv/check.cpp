// SPDX-License-Identifier: GPL-2.0-or-later
#include "utils/csv/check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "platform/runtime/dosfile.h"
#include "platform/runtime/real6.h"
#include "utils/csv/diary.h"
#include "utils/csv/reading.h"
#include "utils/csv/real6_text.h"

namespace gaincsv {

namespace dos = platform::dos;

namespace {

// These two names carry their own quotation marks because they are only pasted into messages; the
// calls that open the files take the bare names.
constexpr const char* SettingsFile = "\"gbw.cfg\"";
constexpr const char* RecordFile = "\"evday.dat\"";
constexpr std::size_t HeadSize = 4096;  // enough of "gbw.cfg" to show its first lines
constexpr int LinesShown = 4;
constexpr std::size_t LineShown = 40;
constexpr int LowestDriver = 1, HighestDriver = 10;
constexpr double ChartTop = 42;  // the gain axis runs from 0 to 42
// A gain no screen can draw: at the tallest screen's 16 pixels a unit it
// lies 2^31 pixels or more above the axis.
constexpr double UndrawableGain = 2147483648.0 / 16;
constexpr const char* UseNine = " Write 9 there, the usual screen, to see the chart.";

// Bytes from a file as a person can read them: printable ASCII as it is,
// anything else as "?", at most `limit` of them.
std::string Shown(std::string_view bytes, std::size_t limit = LineShown) {
  // The limit counts bytes of the input, and the dots are added only when something was cut: 41
  // bytes give 40 characters and "...", while exactly 40 give no dots.
  std::string text;
  for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    text.push_back(c >= 32 && c < 127 ? static_cast<char>(c) : '?');
  }
  if (bytes.size() > limit) text += "...";
  return text;
}

std::string Quoted(std::string_view bytes) { return "\"" + Shown(bytes) + "\""; }

// A first byte of 0 means the number zero, whatever the other bytes hold. Recorded tests the same
// byte to tell a day without a weight.
std::string WeightText(const platform::Real6& weight) { return weight[0] == 0 ? "0" : FormatReal6(weight); }

// Going through Real6 gives settings values the same digits and form as the diary's weights. A
// value that Real6 cannot hold falls back to std::to_string, with its six decimals.
std::string NumberText(double value) {
  platform::Real6 r{};
  return platform::DoubleToReal6(value, r) ? WeightText(r) : std::to_string(value);
}

std::string DaysText(int n) { return std::to_string(n) + (n == 1 ? " day" : " days"); }
// Days count from 1, so adding 6 rounds up to the week: day 7 gives 13 / 7 = 1, and day 8 gives 14
// / 7 = 2. The week loop in TellSummary splits the days the same way.
int WeekOf(int day) { return (day + 6) / 7; }

// "gbw.cfg" as gainplot reads it, and its first bytes for the words.
struct SettingsFacts {
  // 0 means the file opened; otherwise it is the DOS error code that TellSettings turns into
  // words.
  int open_error = 0;
  std::string head;  // the data up to the first Ctrl-Z, at most HeadSize bytes
  diary::SettingsReading reading;
};

// The file is read twice on purpose: once raw, for the bytes quoted in messages, and once through
// the diary's own reader, for the values. Only the second decides whether the chart starts; the
// head merely shapes the wording.
SettingsFacts ReadSettingsFacts() {
  SettingsFacts facts;
  dos::File file;
  facts.open_error = dos::Open(file, "gbw.cfg");
  if (!facts.open_error) {
    facts.head.resize(HeadSize + 1);
    std::size_t delivered = 0;
    dos::Read(file, facts.head.data(), facts.head.size(), delivered);
    facts.head.resize(delivered);
    const std::size_t end = facts.head.find(static_cast<char>(dos::EndOfTextData));
    // Without a Ctrl-Z, find gives npos, so min picks HeadSize and substr stops at the data's end.
    // With 100 bytes and a Ctrl-Z at index 60, the head keeps 60 bytes.
    facts.head = facts.head.substr(0, std::min(end, HeadSize));
    dos::Close(file);
  }
  facts.reading = diary::ReadSettingsFile("gbw.cfg", 0);  // as the program starts: nothing pending
  return facts;
}

// ' Its first lines read: "...", "...".' (any line end counts here).
std::string FirstLines(const std::string& head) {
  std::string words = " Its first lines read:";
  std::size_t at = 0;
  for (int n = 0; n < LinesShown && at < head.size(); ++n) {
    std::size_t end = head.find_first_of("\r\n", at);
    if (end == std::string::npos) end = head.size();
    words += (n ? ", " : " ") + Quoted(std::string_view(head).substr(at, end - at));
    // CR LF is stepped over as one line end, a lone CR or LF as another. For "A", CR, LF, "9" the
    // end is 1 and the next line starts at 3; without the pair test an empty line would be shown
    // between them. When no line end was found, the new start lies past the data and the loop
    // stops.
    at = end < head.size() && head[end] == '\r' && end + 1 < head.size() && head[end + 1] == '\n' ? end + 2 : end + 1;
  }
  return words + ".";
}

// The words for a driver number that is 0 because no token was read.
std::string NoDriverWords(const SettingsFacts& facts) {
  const std::string& head = facts.head;
  // The head stops at the first Ctrl-Z, so a file that begins with one is also told as empty.
  if (head.empty())
    return std::string(SettingsFile) +
           " is empty. It should hold a title line, then the driver number (such as 9), the base weight and the "
           "number of days, one to a line; without them no chart is drawn.";
  return std::string(SettingsFile) +
         " holds nothing after its title line: the driver number (such as 9), the base weight and the number of "
         "days are missing, so no chart is drawn." +
         FirstLines(head);
}

// Why a base weight's token is not read: not a number at all, a number
// too large, or a number written with an exponent beyond what is read.
const char* WhyNoWeight(const std::string& token) {
  // Call this only for a token the settings reader has already refused: it picks a reason and has
  // no answer for a good number. The order matters, since strtod would give 0 for a token that is
  // no number and so lead to the exponent message.
  platform::Real6 ignored{};
  if (ParseReal6(token, ignored) == NumberBad) return "which is not a number";
  // Only the direction of the failure is needed, so comparing with 1 is enough. strtod gives
  // infinity for a number too large even for a double, which still counts as too large; one too
  // small becomes 0 or nearly so and gets the last message.
  if (std::fabs(std::strtod(token.c_str(), nullptr)) > 1)
    return "larger than the diary's numbers can hold (at most about 1.7E38)";
  return "a number written with an exponent the chart cannot read";
}

// Whether the chart program gets as far as drawing; what stops it goes
// into `problems`.
bool TellSettings(const SettingsFacts& facts, DiaryWords& words) {
  const std::string file = SettingsFile;
  if (facts.open_error == dos::DosFileNotFound || facts.open_error == dos::DosPathNotFound) {
    words.problems.push_back(file + " is missing: without it no chart is drawn.");
    return false;
  }
  if (facts.open_error) {
    words.problems.push_back(file +
                             " cannot be opened (it may be a folder, or not yours to read): without it "
                             "no chart is drawn.");
    return false;
  }
  const diary::SettingsReading& r = facts.reading;
  const int driver = r.values.DriverNumber;
  // invalid_value counts the settings from 1, while tokens counts from 0: 1 is the driver in
  // tokens[0], 2 the base weight in tokens[1], 3 the days in tokens[2]. A bad driver returns at
  // once, before its number is judged.
  if (r.invalid_value == 1) {
    words.problems.push_back(file + " holds no driver number: after its title line comes " + Quoted(r.tokens[0]) +
                             " where a whole number such as 9 belongs, so the chart cannot start." +
                             FirstLines(facts.head));
    return false;
  }
  // From here on, faults add up instead of returning, so one run can name two: driver 12 with an
  // unreadable base weight gives a problem for each.
  bool starts = true;
  // A driver of 0 may be typed or may be left over because nothing was read. The empty token tells
  // them apart: a typed "0" leaves its text there and goes to the next branch.
  if (driver == 0 && r.tokens[0].empty() && !r.pending) {
    words.problems.push_back(NoDriverWords(facts));
    starts = false;
  } else if (driver == 0 || driver == -2) {
    words.problems.push_back(file + " gives the driver number " + std::to_string(driver) +
                             " (the first value after its title line); for 0 and -2 no chart is drawn." + UseNine);
    starts = false;
  } else if (driver < LowestDriver || driver > HighestDriver) {
    words.problems.push_back(file + " gives the driver number " + std::to_string(driver) +
                             " (the first value after its title line), which names no screen the chart knows "
                             "(they are 1 to 10), so the chart cannot start." +
                             UseNine);
    starts = false;
  }
  if (r.invalid_value == 2) {
    words.problems.push_back(file + " gives " + Quoted(r.tokens[1]) +
                             " as the base weight (the second value after its title line), " +
                             WhyNoWeight(r.tokens[1]) +
                             ", so the chart cannot start. Write the weight at the start of the term there, such "
                             "as 131.5.");
  } else if (r.invalid_value == 3) {
    words.problems.push_back(file + " gives " + Quoted(r.tokens[2]) +
                             " as the number of days (the third value after its title line), which is not a whole "
                             "number, so the chart cannot start. Write the number of days recorded there, such "
                             "as 280.");
  } else if (r.pending && r.invalid_value == 0) {
    words.problems.push_back(file + " cannot be read to its end, so the chart cannot start.");
  }
  // The branches for invalid_value 2 and 3 do not clear starts, so for them the answer rests on
  // pending being set by the settings reader.
  return starts && !r.pending;
}

// "evday.dat" record by record, as gainplot reads it.
struct RecordFacts {
  int open_error = 0;
  std::uint64_t size = 0;
  // Both arrays are indexed by day, so slot 0 stays unused. A day can be held and still have the
  // weight 0, which means its record exists but no weight was entered.
  bool holds[diary::MaxDays + 1] = {};  // the day's own record brings its weight
  platform::Real6 weight[diary::MaxDays + 1] = {};
};

RecordFacts ReadRecordFacts() {
  RecordFacts facts;
  dos::File file;
  facts.open_error = dos::Open(file, "evday.dat");
  if (facts.open_error) return facts;
  facts.size = file.size;
  for (int day = 1; day <= diary::MaxDays; ++day) {
    diary::DailyRecord record{};
    std::size_t delivered = 0;
    dos::Seek(file, diary::RecordOffset(day));
    // The first day that fails ends the reading, so the held days are an unbroken run from day 1.
    // A record cut short still counts if enough bytes came for its weight, which is why the test
    // is on the bytes delivered and not on a full record.
    if (dos::Read(file, &record, diary::RecordSize, delivered) || !diary::HoldsWeight(delivered)) break;
    facts.holds[day] = true;
    facts.weight[day] = record.DayWeight;
  }
  dos::Close(file);
  return facts;
}

bool Recorded(const RecordFacts& facts, int day) { return facts.holds[day] && facts.weight[day][0] != 0; }

void TellRecordFile(const RecordFacts& facts, DiaryWords& words) {
  const std::string file = RecordFile;
  if (facts.open_error == dos::DosFileNotFound || facts.open_error == dos::DosPathNotFound) {
    words.problems.push_back(file + " is missing: the chart is drawn without a line.");
    return;
  }
  if (facts.open_error) {
    words.problems.push_back(file +
                             " cannot be opened (it may be a folder, or not yours to read and write): "
                             "the chart is drawn without a line.");
    return;
  }
  // Record 0 is the file's own, so a file must reach past it and through day 1's weight before it
  // can hold any weight.
  const std::uint64_t first_weight_end = diary::RecordOffset(1) + diary::WeightSize;
  if (facts.size == 0) {
    words.problems.push_back(file + " is empty: it holds no day's weight, so the chart is drawn without a line.");
  } else if (facts.size < first_weight_end) {
    words.problems.push_back(file + " is shorter than one day's record: it has " + std::to_string(facts.size) +
                             " bytes, and the weight of day 1 begins at byte 274 (each day takes 274 bytes, "
                             "after 274 of the file's own). It holds no weight, so the chart is drawn without a "
                             "line.");
  } else if (facts.size % diary::RecordSize != 0 && facts.size < diary::RecordOffset(diary::MaxDays + 1)) {
    // For a file of 1000 bytes, 1000 / 274 gives day 3, whose record starts at 822, so the file
    // ends 178 bytes into it. Odd bytes after the last day's record are not reported, as the size
    // test above leaves them out.
    const int day = static_cast<int>(facts.size / diary::RecordSize);
    const std::uint64_t into = facts.size - diary::RecordOffset(day);
    std::string words_of = file + " ends " + std::to_string(into) + " bytes into the record of day " +
                           std::to_string(day) + " (each day takes 274 bytes): it is cut short or damaged.";
    // If the cut fell after the weight, the day was still read and nothing is repeated. Day 1 is
    // left out because it has no day before it.
    if (!facts.holds[day] && day > 1)
      words_of += " Day " + std::to_string(day) + " has no weight then, and the chart repeats day " +
                  std::to_string(day - 1) + "'s there.";
    words.problems.push_back(words_of);
  }
}

std::string Damaged(int day, const platform::Real6& weight) {
  return std::string(RecordFile) + " is damaged at day " + std::to_string(day) + ": its weight, " + WeightText(weight) +
         ", is far beyond any weight, too large for the chart to draw.";
}

// The days gainplot draws, with the gains it computes: damaged weights
// (problems), days it repeats and gains above the chart (notes).
void TellGains(const RecordFacts& facts, const diary::PlotterSettingsRecord& settings, DiaryWords& words) {
  // The count is capped before it is used as an index: the arrays end at MaxDays, and a larger
  // DayCount would run past them.
  const int days = std::min<int>(settings.DayCount, diary::MaxDays);
  if (days < 1) {
    words.problems.push_back(std::string(SettingsFile) + " gives " + std::to_string(settings.DayCount) +
                             " as the number of days (the third value after its title line), so the chart is "
                             "drawn without a line. Write the number of days recorded there, such as 280.");
    return;
  }
  if (settings.DayCount > diary::MaxDays)
    words.notes.push_back(std::string(SettingsFile) + " counts " + std::to_string(settings.DayCount) +
                          " days; a term has 280, and the chart shows days 1 to 280.");
  else words.summary.push_back("The chart shows days 1 to " + std::to_string(days) + ".");
  // The gains as the program computes them, all days first; then scaled
  // to the screen, where a gain that cannot be a pixel row stops it.
  platform::Real6 buffer{};          // the record last read, as the program keeps it
  // With records up to day 200 and a count of 280, entries 201 to 280 all hold 200, so a damaged
  // weight is reported under the day it was stored for, not a day that repeats it.
  int own[diary::MaxDays + 1] = {};  // the day whose record the weight came from
  double gains[diary::MaxDays + 1] = {};
  int last_own = 0;
  for (int day = 1; day <= days; ++day) {
    // The test is for a record, not for a recorded weight: a stored 0 replaces the buffer too.
    // With a base weight of 131.5 that day's gain is -131.5, not a repeat of the day before.
    if (facts.holds[day]) {
      buffer = facts.weight[day];
      last_own = day;
    }
    own[day] = last_own;
    // A difference that does not fit a Real6 ends the check here. Since this pass finishes before
    // any scaling, such a fault on day 90 is reported ahead of an undrawable gain on day 5.
    if (!platform::RoundToReal6(platform::Real6ToDouble(buffer) - settings.BaseWeight, gains[day])) {
      words.problems.push_back(Damaged(last_own, buffer));
      return;
    }
  }
  int above = 0, first_above = 0;
  for (int day = 1; day <= days; ++day) {
    if (gains[day] >= UndrawableGain) {
      words.problems.push_back(Damaged(own[day], facts.weight[own[day]]));
      return;
    }
    // The count goes up only for gains above the top, and it equals 1 just once, at the first such
    // day.
    if (gains[day] > ChartTop && ++above == 1) first_above = day;
  }
  // When no record was held, last_own is 0 and this note is left out; TellRecordFile speaks for a
  // file too short to hold a weight.
  if (last_own >= 1 && last_own < days)
    words.notes.push_back(std::string(SettingsFile) + " counts " + DaysText(days) + ", but " + RecordFile +
                          " holds records up to day " + std::to_string(last_own) + ": the chart repeats day " +
                          std::to_string(last_own) + "'s gain for days " + std::to_string(last_own + 1) + " to " +
                          std::to_string(days) + ".");
  if (above) {
    // The gain as the CSV writes it, from the weight's own digits.
    std::string gain = GainText(facts.weight[own[first_above]], settings.BaseWeight);
    // GainText may return nothing, and then the gain computed above is shown, so the sentence
    // never lacks its number.
    if (gain.empty()) gain = NumberText(gains[first_above]);
    words.notes.push_back("On " + DaysText(above) + " the gain is above 42, the top of the chart (the first is day " +
                          std::to_string(first_above) + ", a gain of " + gain + "): the line goes off the top there.");
  }
}

void TellSummary(const SettingsFacts& settings, const RecordFacts& records, DiaryWords& words) {
  // While the settings are pending, their base weight is not used, and GainText gets an empty
  // optional instead of a misleading number.
  const std::optional<double> base =
      settings.reading.pending ? std::nullopt : std::optional(settings.reading.values.BaseWeight);
  if (!settings.open_error && settings.reading.pending) {
    words.summary.push_back("The settings in " + std::string(SettingsFile) + " cannot be read.");
  } else if (!settings.open_error) {
    const diary::PlotterSettingsRecord& v = settings.reading.values;
    words.summary.push_back("Settings in " + std::string(SettingsFile) + ": base weight " + NumberText(v.BaseWeight) +
                            ", " + DaysText(v.DayCount) + ", driver " + std::to_string(v.DriverNumber) + ".");
  }
  // The weeks are numbered before the early return, so the rows carry their numbers even when the
  // record file cannot be opened.
  for (int week = 1; week <= Weeks; ++week) words.weeks[week - 1].week = week;
  if (records.open_error) return;
  int count = 0, first = 0, last = 0;
  // All days of the term are looked at, not just the DayCount in the settings, so weights beyond a
  // count set too low still show up here.
  for (int day = 1; day <= diary::MaxDays; ++day) {
    if (!Recorded(records, day)) continue;
    ++count;
    if (!first) first = day;
    last = day;
  }
  if (!count) {
    words.summary.push_back("Weights in " + std::string(RecordFile) + ": none recorded.");
  } else {
    words.summary.push_back("Weights in " + std::string(RecordFile) + ": " + DaysText(count) + " recorded, " +
                            (count == 1 ? "day " + std::to_string(first)
                                        : "from day " + std::to_string(first) + " to day " + std::to_string(last)) +
                            ".");
    const std::string gain = GainText(records.weight[last], base);
    words.summary.push_back("Latest day recorded: day " + std::to_string(last) + ", in week " +
                            std::to_string(WeekOf(last)) + ": weight " + WeightText(records.weight[last]) +
                            (gain.empty() ? "" : ", a gain of " + gain + " over the base weight") + ".");
  }
  for (int week = 1; week <= Weeks; ++week) {
    WeekRow& row = words.weeks[week - 1];
    // Each week is searched from its last day back, and the first recorded day found fills the
    // row: week 2 tries 14 down to 8, and if 14 has no weight, 13 is taken. A set row.day ends the
    // search, so the rows must come in with day 0. Weeks times 7 must not exceed MaxDays, because
    // Recorded does not check its index.
    for (int day = week * 7; day > week * 7 - 7 && !row.day; --day) {
      if (!Recorded(records, day)) continue;
      row.day = day;
      row.weight = WeightText(records.weight[day]);
      row.gain = GainText(records.weight[day], base);
    }
  }
}

}  // namespace

// Both files are read before anything is told, so the summary and week rows are filled even when
// the settings stop the chart. The order of the Tell calls is the order of the messages. TellGains
// runs only if the chart would start and the record file opened, since its days and gains mean
// nothing otherwise.
DiaryWords TellDiary() {
  DiaryWords words;
  const SettingsFacts settings = ReadSettingsFacts();
  const RecordFacts records = ReadRecordFacts();
  TellSummary(settings, records, words);
  const bool starts = TellSettings(settings, words);
  TellRecordFile(records, words);
  if (starts && !records.open_error) TellGains(records, settings.reading.values, words);
  return words;
}

int CheckDiary() {
  const DiaryWords words = TellDiary();
  for (const std::string& line : words.summary) std::printf("%s\n", line.c_str());
  for (const std::string& line : words.notes) std::printf("Note: %s\n", line.c_str());
  for (const std::string& line : words.problems) std::printf("Problem: %s\n", line.c_str());
  // Output to a file or pipe is buffered, so a full disk may show only at the flush. Without this
  // test the run could end as done with its text lost.
  if (std::fflush(stdout) != 0) {
    std::fprintf(stderr, "gainchart-csv: cannot write to standard output\n");
    return ExitFileProblem;
  }
  // Only problems change the exit code; notes are printed but still count as done.
  return words.problems.empty() ? ExitDone : ExitFileProblem;
}

}  // namespace gaincsv
