// SPDX-License-Identifier: GPL-2.0-or-later
#include "utils/csv/csv_table.h"

#include <charconv>
#include <vector>

#include "utils/csv/real6_text.h"

namespace gaincsv {

namespace {

// Fields past this length are cut (and the row refused): no diary value is
// near it, and memory stays bounded whatever the input.
constexpr std::size_t MaxFieldBytes = 65536;
// Fields beyond the header's three are counted, not kept.
constexpr std::size_t KeptFields = 4;

struct Field {
  std::string text;
  int line = 0;
  int column = 0;
  bool cut = false;  // longer than MaxFieldBytes
  void Add(char c) {
    if (text.size() < MaxFieldBytes) text.push_back(c);
    else cut = true;
  }
};

struct Record {
  std::vector<Field> fields;  // the first KeptFields of them
  std::size_t field_count = 0;
  int line = 0;
  int end_column = 0;  // where a missing next field would begin
  bool blank = false;  // a line with nothing on it
};

// The text as a stream pulled through a fixed buffer: a character, and the
// one after it, are looked at without holding more of the input.
struct Reader {
  const CsvSource* source = nullptr;
  std::string_view whole;  // or all of the text at once
  std::vector<char> buffer;
  std::size_t begin = 0, end = 0;  // the unread part of `buffer`
  bool source_done = false;
  bool source_failed = false;
  long long pos = 0;  // bytes read before the current one
  int line = 1;
  long long line_start = 0;

  explicit Reader(std::string_view text) : whole(text), source_done(true) {}
  explicit Reader(const CsvSource& s) : source(&s), buffer(65536) {}

  std::size_t Have() const { return source ? end - begin : whole.size() - static_cast<std::size_t>(pos); }
  // At least `n` bytes ahead, unless the input ends first.
  void Fill(std::size_t n) {
    if (!source) return;
    while (end - begin < n && !source_done) {
      if (begin > 0) {
        std::copy(buffer.begin() + static_cast<long>(begin), buffer.begin() + static_cast<long>(end), buffer.begin());
        end -= begin;
        begin = 0;
      }
      const long got = (*source)(buffer.data() + end, buffer.size() - end);
      if (got <= 0) {
        source_done = true;
        source_failed = got < 0;
      } else {
        end += static_cast<std::size_t>(got);
      }
    }
  }
  int Peek(std::size_t ahead = 0) {
    Fill(ahead + 1);
    if (Have() <= ahead) return -1;
    return static_cast<unsigned char>(source ? buffer[begin + ahead] : whole[static_cast<std::size_t>(pos) + ahead]);
  }
  void Skip(std::size_t n = 1) {
    if (source) begin += n;
    pos += static_cast<long long>(n);
  }
  int Column() const { return static_cast<int>(pos - line_start) + 1; }
  bool AtEnd() { return Peek() < 0; }
  bool AtLineEnd() {
    const int c = Peek();
    return c < 0 || c == '\r' || c == '\n';
  }
  // CR LF, LF or a CR alone; the bytes go to `into` when given.
  void SkipLineEnd(Field* into = nullptr) {
    if (AtEnd()) return;
    if (Peek() == '\r' && Peek(1) == '\n') {
      if (into) into->Add('\r');
      Skip();
    }
    if (into) into->Add(static_cast<char>(Peek()));
    Skip();
    ++line;
    line_start = pos;
  }
};

// A field's text in a one-line message: control bytes escaped, long text cut.
std::string Shown(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text.substr(0, 40)) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c < 32 || c == 127) {
      static const char hex[] = "0123456789abcdef";
      out += std::string("\\x") + hex[c >> 4] + hex[c & 15];
    } else out.push_back(static_cast<char>(c));
  }
  return out + (text.size() > 40 ? "...\"" : "\"");
}

bool Fail(CsvError& error, int line, int column, std::string message) {
  error = {line, column, std::move(message)};
  return false;
}

bool ReadQuoted(Reader& r, Field& field, CsvError& error) {
  r.Skip();  // the opening quote
  for (;;) {
    if (r.AtEnd()) return Fail(error, field.line, field.column, "quoted field without its closing quote");
    const int c = r.Peek();
    if (c == '"') {
      if (r.Peek(1) == '"') {
        field.Add('"');
        r.Skip(2);
        continue;
      }
      r.Skip();
      break;
    }
    if (c == '\r' || c == '\n') {  // a line break inside quotes belongs to the field
      r.SkipLineEnd(&field);
      continue;
    }
    field.Add(static_cast<char>(c));
    r.Skip();
  }
  if (!r.AtLineEnd() && r.Peek() != ',') return Fail(error, r.line, r.Column(), "text after a closing quote");
  return true;
}

// One record; false with `error` set on a fault, or with an empty record
// at the end of the data.
bool ReadRecord(Reader& r, Record& record, CsvError& error) {
  record.fields.clear();
  record.field_count = 0;
  record.line = r.line;
  record.blank = r.AtLineEnd();
  for (;;) {
    Field field;
    field.line = r.line;
    field.column = r.Column();
    if (r.Peek() == '"') {
      if (!ReadQuoted(r, field, error)) return false;
    } else {
      while (!r.AtLineEnd() && r.Peek() != ',') {
        field.Add(static_cast<char>(r.Peek()));
        r.Skip();
      }
    }
    if (record.fields.size() == KeptFields - 1) field.text.clear();  // only its place is needed
    if (record.fields.size() < KeptFields) record.fields.push_back(std::move(field));
    ++record.field_count;
    if (r.Peek() == ',') {
      r.Skip();
      continue;
    }
    record.end_column = r.Column();
    r.SkipLineEnd();
    return true;
  }
}

bool CheckHeader(const Record& header, CsvError& error) {
  static const char* const names[] = {"day", "weight", "gain"};
  for (std::size_t i = 0; i < 3; ++i) {
    if (i >= header.fields.size() || header.fields[i].text != names[i]) {
      const int column = i < header.fields.size() ? header.fields[i].column : header.end_column;
      return Fail(error, header.line, column, "wrong header: the first line must be day,weight,gain");
    }
  }
  if (header.field_count > 3)
    return Fail(error, header.line, header.fields[3].column, "wrong header: the first line must be day,weight,gain");
  return true;
}

bool ReadDay(const Field& field, int& day, CsvError& error) {
  if (field.cut) return Fail(error, field.line, field.column, "bad day number " + Shown(field.text));
  std::string_view s = field.text;
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  long long value = 0;
  const auto result = std::from_chars(s.data(), s.data() + s.size(), value);
  const bool whole = !s.empty() && result.ptr == s.data() + s.size();
  if (!whole || (result.ec != std::errc() && result.ec != std::errc::result_out_of_range))
    return Fail(error, field.line, field.column, "bad day number " + Shown(field.text));
  if (result.ec == std::errc::result_out_of_range || value < 1 || value > diary::MaxDays)
    return Fail(error, field.line, field.column, "day " + Shown(field.text) + " out of range 1 to 280");
  day = static_cast<int>(value);
  return true;
}

bool ReadNumber(const Field& field, const char* what, platform::Real6& out, CsvError& error) {
  out = {};
  if (field.text.find_first_not_of(" \t") == std::string::npos && !field.cut) return true;  // empty cell
  if (field.cut) return Fail(error, field.line, field.column, "bad number " + Shown(field.text) + " for " + what);
  switch (ParseReal6(field.text, out)) {
    case NumberOk: return true;
    case NumberBad: return Fail(error, field.line, field.column, "bad number " + Shown(field.text) + " for " + what);
    case NumberOutOfRange: break;
  }
  return Fail(error, field.line, field.column,
              std::string(what) + " " + Shown(field.text) +
                  " outside the range of the weight format (2.9e-39 to 1.7e+38 in size)");
}

bool ReadRow(const Record& row, WeightTable& table, CsvError& error) {
  if (row.field_count != 3) {
    const int column = row.field_count > 3 ? row.fields[3].column : row.end_column;
    return Fail(error, row.line, column,
                "expected 3 fields (day,weight,gain), found " + std::to_string(row.field_count));
  }
  int day = 0;
  platform::Real6 weight{}, gain{};
  if (!ReadDay(row.fields[0], day, error) || !ReadNumber(row.fields[1], "weight", weight, error) ||
      !ReadNumber(row.fields[2], "gain", gain, error))
    return false;
  if (table.given[day])
    return Fail(
        error, row.fields[0].line, row.fields[0].column,
        "day " + std::to_string(day) + " given twice (first on line " + std::to_string(table.given_on_line[day]) + ")");
  table.given[day] = true;
  table.given_on_line[day] = row.line;
  table.weight[day] = weight;
  if (day > table.last_day) table.last_day = day;
  return true;
}

bool ReadTable(Reader& r, WeightTable& table, CsvError& error) {
  table = WeightTable{};
  if (r.Peek() == 0xEF && r.Peek(1) == 0xBB && r.Peek(2) == 0xBF) {  // a spreadsheet's byte order mark
    r.Skip(3);
    r.line_start = r.pos;
  }
  if (r.AtEnd()) return Fail(error, 1, 1, "empty file: the first line must be day,weight,gain");
  Record record;
  if (!ReadRecord(r, record, error) || !CheckHeader(record, error)) return false;
  while (!r.AtEnd()) {
    if (!ReadRecord(r, record, error)) return false;
    if (record.blank && record.field_count == 1) continue;
    if (!ReadRow(record, table, error)) return false;
  }
  return true;
}

}  // namespace

bool ReadWeightTable(std::string_view text, WeightTable& table, CsvError& error) {
  Reader r(text);
  return ReadTable(r, table, error);
}

bool ReadWeightTable(const CsvSource& source, WeightTable& table, CsvError& error) {
  Reader r(source);
  const bool ok = ReadTable(r, table, error);
  if (r.source_failed) error = {0, 0, "the input could not be read"};
  return ok && !r.source_failed;
}

std::string CsvRow(int day, const std::string& weight, const std::string& gain) {
  return std::to_string(day) + "," + weight + "," + gain + "\r\n";
}

}  // namespace gaincsv
