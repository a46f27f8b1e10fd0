#include "utils/csv/diary.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

#include "gainplot/records.h"
#include "gainplot/settings.h"
#include "platform/runtime/dosfile.h"
#include "utils/csv/csv_table.h"
#include "utils/csv/real6_text.h"

namespace gaincsv {

namespace fs = std::filesystem;
namespace dos = platform::dos;
using gainplot::RecordSize;
using Bytes = std::vector<std::uint8_t>;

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

bool ReportCsv(const std::string& csv_name, const CsvError& e) {
  std::fprintf(stderr, "%s:%d:%d: %s\n", csv_name.c_str(), e.line, e.column, e.message.c_str());
  return false;
}

bool ReadTable(const std::string& csv_name, const std::string& csv, WeightTable& table) {
  CsvError error;
  return ReadWeightTable(csv, table, error) || ReportCsv(csv_name, error);
}

// The base weight as gainplot gets it, when "gbw.cfg" reads without a
// pending file error.
std::optional<double> ReadBaseWeight() {
  dos::PendingFileError = 0;
  gainplot::ReadSettings();
  const bool readable = dos::PendingFileError == 0;
  dos::PendingFileError = 0;
  if (!readable) return std::nullopt;
  return gainplot::PlotterSettings.BaseWeight;
}

int DecimalPlaces(const std::string& plain) {
  const std::size_t point = plain.find('.');
  return point == std::string::npos ? 0 : static_cast<int>(plain.size() - point - 1);
}

// The weight less the base weight as a spreadsheet shows it: the exact
// difference of the two decimals as written, with as many decimals as they
// have. Sizes too large for that are written as the six-byte difference.
std::string GainText(const platform::Real6& weight, const std::optional<double>& base) {
  if (!base || weight[0] == 0) return "";
  platform::Real6 base6{};
  platform::DoubleToReal6(*base, base6);  // a base from ReadSettings is a Real6 already
  const std::string w = FormatReal6(weight), b = FormatReal6(base6);
  double wv = 0, bv = 0;
  std::from_chars(w.data(), w.data() + w.size(), wv);
  std::from_chars(b.data(), b.data() + b.size(), bv);
  const int places = std::max(DecimalPlaces(w), DecimalPlaces(b));
  const bool plain = w.find('e') == std::string::npos && b.find('e') == std::string::npos;
  if (plain && std::max(std::fabs(wv), std::fabs(bv)) * std::pow(10.0, places) < 1e14) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", places, wv - bv);
    std::string g = text;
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

// The name under which the programs find `name` here (DOS names ignore case).
std::string ExistingName(const char* name) { return dos::ResolveName(name); }
bool Exists(const std::string& name) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(name, ec));
}

bool ReadWhole(const std::string& name, Bytes& bytes) {
  std::FILE* f = std::fopen(name.c_str(), "rb");
  if (!f) return false;
  bytes.clear();
  std::uint8_t chunk[65536];
  std::size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

// Creates `name`, which must not exist yet; a failed write leaves nothing.
bool WriteNew(const std::string& name, const Bytes& bytes) {
  std::FILE* f = std::fopen(name.c_str(), "wbx");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (std::fclose(f) != 0 || !ok) {
    std::error_code ec;
    fs::remove(name, ec);
    return false;
  }
  return true;
}

// Writes a fresh file beside `name` and renames it over `name`, so that
// `name` is never seen half written.
bool Replace(const std::string& name, const Bytes& bytes, std::optional<fs::perms> perms) {
  std::random_device random;
  std::string temp;
  for (int attempt = 0; attempt < 16 && temp.empty(); ++attempt) {
    std::string candidate = ".";  // built in steps: GCC 12 warns wrongly on "." + string at -O3
    candidate += name;
    candidate += ".new-" + std::to_string(random());
    if (WriteNew(candidate, bytes)) temp = candidate;
  }
  if (temp.empty()) return false;
  std::error_code ec;
  if (perms) fs::permissions(temp, *perms, ec);
  fs::rename(temp, name, ec);
  if (ec) fs::remove(temp, ec);
  return !ec;
}

Bytes SettingsText(const NewSettings& s, int day_count) {
  const std::string text = "Gain by week settings\r\n" + std::to_string(s.driver) + "\r\n" +
                           (s.base[0] == 0 ? std::string("0") : FormatReal6(s.base)) + "\r\n" +
                           std::to_string(day_count) + "\r\n";
  return Bytes(text.begin(), text.end());
}

// True when the file changes.
bool PutWeight(Bytes& file, int day, const platform::Real6& weight) {
  const std::size_t at = RecordSize * static_cast<std::size_t>(day);
  bool changed = false;
  if (file.size() < at + sizeof weight) {  // the record completed with zeros
    file.resize(at + RecordSize, 0);
    changed = true;
  }
  // An empty weight keeps a record that is empty already as it is.
  if (weight[0] == 0 && file[at] == 0) return changed;
  for (std::size_t i = 0; i < weight.size(); ++i) {
    changed = changed || file[at + i] != weight[i];
    file[at + i] = weight[i];
  }
  return changed;
}

}  // namespace

int ExportDiary() {
  const std::optional<double> base = ReadBaseWeight();
  dos::File file;
  const int opened = dos::Open(file, RecordFile);
  if (opened) {
    std::fprintf(stderr, "gainchart-csv: cannot read %s: %s\n", RecordFile, DosErrorText(opened));
    return ExitFileProblem;
  }
  std::string out(CsvHeader);
  // Each record is read as gainplot reads it; a record whose weight is cut
  // off by the end of the file is no row.
  for (int day = 1; day <= gainplot::MaxDays; ++day) {
    gainplot::DailyRecord record{};
    std::size_t delivered = 0;
    dos::Seek(file, RecordSize * static_cast<std::uint64_t>(day));
    const int err = dos::Read(file, &record, RecordSize, delivered);
    if (err) {
      std::fprintf(stderr, "gainchart-csv: cannot read %s: %s\n", RecordFile, DosErrorText(err));
      dos::Close(file);
      return ExitFileProblem;
    }
    if (delivered < sizeof record.DayWeight) break;
    const platform::Real6& w = record.DayWeight;
    out += CsvRow(day, w[0] == 0 ? "" : FormatReal6(w), GainText(w, base));
  }
  dos::Close(file);
  if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "gainchart-csv: cannot write the CSV to standard output\n");
    return ExitFileProblem;
  }
  return ExitDone;
}

int ImportDiary(const std::string& csv_name, const std::string& csv, const std::optional<NewSettings>& settings) {
  WeightTable table;
  if (!ReadTable(csv_name, csv, table)) return ExitBadInput;
  bool refused = false;
  for (const char* name : {RecordFile, SettingsFile}) {
    if (name == SettingsFile && !settings) continue;
    const std::string existing = ExistingName(name);
    if (Exists(existing)) {
      std::fprintf(stderr, "gainchart-csv: %s exists already; nothing written (update changes the weights of an existing %s)\n",
                   existing.c_str(), RecordFile);
      refused = true;
    }
  }
  if (refused) return ExitFileProblem;

  Bytes records(RecordSize * static_cast<std::size_t>(table.last_day + 1), 0);
  for (int day = 1; day <= table.last_day; ++day)
    if (table.given[day]) PutWeight(records, day, table.weight[day]);
  if (!WriteNew(RecordFile, records)) {
    std::fprintf(stderr, "gainchart-csv: cannot write %s; nothing written\n", RecordFile);
    return ExitFileProblem;
  }
  if (settings && !WriteNew(SettingsFile, SettingsText(*settings, table.last_day))) {
    std::error_code ec;
    fs::remove(RecordFile, ec);
    std::fprintf(stderr, "gainchart-csv: cannot write %s; nothing written\n", SettingsFile);
    return ExitFileProblem;
  }
  std::printf("wrote %s with %d days%s\n", RecordFile, table.last_day, settings ? " and gbw.cfg" : "");
  return ExitDone;
}

int UpdateDiary(const std::string& csv_name, const std::string& csv) {
  WeightTable table;
  if (!ReadTable(csv_name, csv, table)) return ExitBadInput;
  const std::string name = ExistingName(RecordFile);
  std::error_code ec;
  const fs::file_status status = fs::status(name, ec);
  if (!fs::is_regular_file(status)) {
    std::fprintf(stderr, "gainchart-csv: no %s here to update (import makes a new one)\n", RecordFile);
    return ExitFileProblem;
  }
  if ((status.permissions() & fs::perms::owner_write) == fs::perms::none) {
    std::fprintf(stderr, "gainchart-csv: %s is read-only; not changed\n", name.c_str());
    return ExitFileProblem;
  }
  Bytes old;
  if (!ReadWhole(name, old)) {
    std::fprintf(stderr, "gainchart-csv: cannot read %s; not changed\n", name.c_str());
    return ExitFileProblem;
  }
  Bytes updated = old;
  int changed = 0;
  for (int day = 1; day <= table.last_day; ++day) {
    if (table.given[day] && PutWeight(updated, day, table.weight[day])) ++changed;
  }
  const std::string backup = name + ".bak";
  if (!Replace(backup, old, status.permissions())) {
    std::fprintf(stderr, "gainchart-csv: cannot keep the old file as %s; %s not changed\n", backup.c_str(), name.c_str());
    return ExitFileProblem;
  }
  if (!Replace(name, updated, status.permissions())) {
    std::fprintf(stderr, "gainchart-csv: cannot write %s; it is as it was\n", name.c_str());
    return ExitFileProblem;
  }
  std::printf("updated %s: %d record%s changed; the old file is kept as %s\n", name.c_str(), changed,
              changed == 1 ? "" : "s", backup.c_str());
  return ExitDone;
}

}  // namespace gaincsv
