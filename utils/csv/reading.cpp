// SPDX-License-Identifier: GPL-2.0-or-later
#include "utils/csv/reading.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "diary/diary_format.h"
#include "platform/runtime/dosfile.h"
#include "utils/csv/csv_table.h"
#include "utils/csv/diary.h"
#include "utils/csv/real6_text.h"

namespace gaincsv {

namespace dos = platform::dos;

namespace {

constexpr const char* RecordFile = "evday.dat";
constexpr const char* SettingsFile = "gbw.cfg";

const char* DosErrorText(int code) {
  switch (code) {
    case dos::DosFileNotFound: return "no such file";
    case dos::DosPathNotFound: return "path not found";
    case dos::DosTooManyOpenFiles: return "too many open files";
    default: return "access denied or not a regular file";
  }
}

// Counts the characters after the point: "70.25" gives 2, "70" gives 0. In exponent form the
// "e+30" would be counted too, so GainText uses the result only when both texts are plain.
int DecimalPlaces(const std::string& plain) {
  const std::size_t point = plain.find('.');
  return point == std::string::npos ? 0 : static_cast<int>(plain.size() - point - 1);
}

}  // namespace

std::optional<double> ReadBaseWeight() {
  const diary::SettingsReading settings = diary::ReadSettingsFile(SettingsFile, 0);
  // With no base the export still succeeds: GainText then leaves each gain field empty.
  if (settings.pending) return std::nullopt;
  return settings.values.BaseWeight;
}

// The exact difference of the two decimals as written, with as many
// decimals as they have. Sizes too large for that are written as the
// six-byte difference.
std::string GainText(const platform::Real6& weight, const std::optional<double>& base) {
  if (!base || weight[0] == 0) return "";
  platform::Real6 base6{};
  platform::DoubleToReal6(*base, base6);  // a base read from gbw.cfg is a Real6 already
  const std::string w = FormatReal6(weight), b = FormatReal6(base6);
  const double wv = DecimalValue(w), bv = DecimalValue(b);
  const int places = std::max(DecimalPlaces(w), DecimalPlaces(b));
  const bool plain = w.find('e') == std::string::npos && b.find('e') == std::string::npos;
  // Below 1e14 units of the last decimal place, a double's rounding error stays far under half a
  // unit, so printing with `places` decimals gives the exact difference. For 70.3 and 68.25,
  // places is 2, the larger size scales to 7030, and the text is "2.05".
  if (plain && std::max(std::fabs(wv), std::fabs(bv)) * std::pow(10.0, places) < 1e14) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", places, wv - bv);
    std::string g = text;
    // Zeros are stripped only behind a point: "10.0" becomes "10", while a bare "10" must not
    // shrink to "1".
    if (g.find('.') != std::string::npos) {
      while (g.back() == '0') g.pop_back();
      if (g.back() == '.') g.pop_back();
    }
    return g == "-0" ? "0" : g;
  }
  platform::Real6 gain{};
  if (!platform::DoubleToReal6(platform::Real6ToDouble(weight) - *base, gain)) return "";
  return gain[0] == 0 ? "0" : FormatReal6(gain);
}

bool DiaryCsv(std::string& csv, std::string& why) {
  const std::optional<double> base = ReadBaseWeight();
  dos::File file;
  const int opened = dos::Open(file, RecordFile);
  if (opened) {
    why = std::string("cannot read ") + RecordFile + ": " + DosErrorText(opened);
    return false;
  }
  // Reached only once the file is open, so a failed open leaves the caller's text alone; a later
  // read error leaves the rows built so far.
  csv.assign(CsvHeader);
  // Each record is read as gainplot reads it; a record whose weight is cut
  // off by the end of the file is no row.
  for (int day = 1; day <= diary::MaxDays; ++day) {
    // Zeroed for each day, so a short read can't leave bytes of the previous record in it.
    diary::DailyRecord record{};
    std::size_t delivered = 0;
    dos::Seek(file, diary::RecordOffset(day));
    const int err = dos::Read(file, &record, diary::RecordSize, delivered);
    if (err) {
      why = std::string("cannot read ") + RecordFile + ": " + DosErrorText(err);
      dos::Close(file);
      return false;
    }
    if (!diary::HoldsWeight(delivered)) break;
    const platform::Real6& w = record.DayWeight;
    // A zero weight still gets its row, with weight and gain empty.
    csv += CsvRow(day, w[0] == 0 ? "" : FormatReal6(w), GainText(w, base));
  }
  dos::Close(file);
  return true;
}

int ExportDiary() {
  std::string out, why;
  if (!DiaryCsv(out, why)) {
    std::fprintf(stderr, "gainchart-csv: %s\n", why.c_str());
    return ExitFileProblem;
  }
  // stdout is buffered, so a full disk may show only at the flush. DiaryCsv has finished by now,
  // so a read error puts no partial CSV on stdout.
  if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "gainchart-csv: cannot write the CSV to standard output\n");
    return ExitFileProblem;
  }
  return ExitDone;
}

}  // namespace gaincsv
