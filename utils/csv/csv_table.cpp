#include "utils/csv/csv_table.h"

#include <charconv>
#include <vector>

#include "utils/csv/real6_text.h"

namespace gaincsv {

namespace {

struct Field {
  std::string text;
  int line = 0;
  int column = 0;
};

struct Record {
  std::vector<Field> fields;
  int line = 0;
  int end_column = 0;  // where a missing next field would begin
  bool blank = false;  // a line with nothing on it
};

struct Reader {
  std::string_view s;
  std::size_t pos = 0;
  int line = 1;
  std::size_t line_start = 0;
  int Column() const { return static_cast<int>(pos - line_start) + 1; }
  bool AtEnd() const { return pos >= s.size(); }
  bool AtLineEnd() const { return AtEnd() || s[pos] == '\r' || s[pos] == '\n'; }
  // CR LF, LF or a CR alone.
  void SkipLineEnd() {
    if (AtEnd()) return;
    if (s[pos] == '\r' && pos + 1 < s.size() && s[pos + 1] == '\n') ++pos;
    ++pos;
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
  ++r.pos;  // the opening quote
  for (;;) {
    if (r.AtEnd()) return Fail(error, field.line, field.column, "quoted field without its closing quote");
    const char c = r.s[r.pos];
    if (c == '"') {
      if (r.pos + 1 < r.s.size() && r.s[r.pos + 1] == '"') {
        field.text.push_back('"');
        r.pos += 2;
        continue;
      }
      ++r.pos;
      break;
    }
    if (c == '\r' || c == '\n') {  // a line break inside quotes belongs to the field
      const std::size_t before = r.pos;
      r.SkipLineEnd();
      field.text.append(r.s.substr(before, r.pos - before));
      continue;
    }
    field.text.push_back(c);
    ++r.pos;
  }
  if (!r.AtLineEnd() && r.s[r.pos] != ',') return Fail(error, r.line, r.Column(), "text after a closing quote");
  return true;
}

// One record; false with `error` set on a fault, or with an empty record
// at the end of the data.
bool ReadRecord(Reader& r, Record& record, CsvError& error) {
  record = Record{};
  record.line = r.line;
  record.blank = r.AtLineEnd();
  for (;;) {
    Field field;
    field.line = r.line;
    field.column = r.Column();
    if (!r.AtEnd() && r.s[r.pos] == '"') {
      if (!ReadQuoted(r, field, error)) return false;
    } else {
      while (!r.AtLineEnd() && r.s[r.pos] != ',') field.text.push_back(r.s[r.pos++]);
    }
    record.fields.push_back(std::move(field));
    if (!r.AtEnd() && r.s[r.pos] == ',') {
      ++r.pos;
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
  if (header.fields.size() > 3)
    return Fail(error, header.line, header.fields[3].column, "wrong header: the first line must be day,weight,gain");
  return true;
}

bool ReadDay(const Field& field, int& day, CsvError& error) {
  std::string_view s = field.text;
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  long long value = 0;
  const auto result = std::from_chars(s.data(), s.data() + s.size(), value);
  const bool whole = !s.empty() && result.ptr == s.data() + s.size();
  if (!whole || (result.ec != std::errc() && result.ec != std::errc::result_out_of_range))
    return Fail(error, field.line, field.column, "bad day number " + Shown(field.text));
  if (result.ec == std::errc::result_out_of_range || value < 1 || value > gainplot::MaxDays)
    return Fail(error, field.line, field.column, "day " + Shown(field.text) + " out of range 1 to 280");
  day = static_cast<int>(value);
  return true;
}

bool ReadNumber(const Field& field, const char* what, platform::Real6& out, CsvError& error) {
  out = {};
  if (field.text.find_first_not_of(" \t") == std::string::npos) return true;  // empty cell
  switch (ParseReal6(field.text, out)) {
    case NumberOk: return true;
    case NumberBad: return Fail(error, field.line, field.column, "bad number " + Shown(field.text) + " for " + what);
    case NumberOutOfRange: break;
  }
  return Fail(error, field.line, field.column,
              std::string(what) + " " + Shown(field.text) + " outside the range of the weight format (2.9e-39 to 1.7e+38 in size)");
}

bool ReadRow(const Record& row, WeightTable& table, CsvError& error) {
  if (row.fields.size() != 3) {
    const int column = row.fields.size() > 3 ? row.fields[3].column : row.end_column;
    return Fail(error, row.line, column,
                "expected 3 fields (day,weight,gain), found " + std::to_string(row.fields.size()));
  }
  int day = 0;
  platform::Real6 weight{}, gain{};
  if (!ReadDay(row.fields[0], day, error) || !ReadNumber(row.fields[1], "weight", weight, error) ||
      !ReadNumber(row.fields[2], "gain", gain, error))
    return false;
  if (table.given[day])
    return Fail(error, row.fields[0].line, row.fields[0].column,
                "day " + std::to_string(day) + " given twice (first on line " + std::to_string(table.given_on_line[day]) + ")");
  table.given[day] = true;
  table.given_on_line[day] = row.line;
  table.weight[day] = weight;
  if (day > table.last_day) table.last_day = day;
  return true;
}

}  // namespace

bool ReadWeightTable(std::string_view text, WeightTable& table, CsvError& error) {
  table = WeightTable{};
  Reader r{text};
  if (text.substr(0, 3) == "\xEF\xBB\xBF") r.pos = r.line_start = 3;  // a spreadsheet's byte order mark
  if (r.AtEnd()) return Fail(error, 1, 1, "empty file: the first line must be day,weight,gain");
  Record record;
  if (!ReadRecord(r, record, error) || !CheckHeader(record, error)) return false;
  while (!r.AtEnd()) {
    if (!ReadRecord(r, record, error)) return false;
    if (record.blank && record.fields.size() == 1) continue;
    if (!ReadRow(record, table, error)) return false;
  }
  return true;
}

std::string CsvRow(int day, const std::string& weight, const std::string& gain) {
  return std::to_string(day) + "," + weight + "," + gain + "\r\n";
}

}  // namespace gaincsv
