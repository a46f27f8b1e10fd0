// SPDX-License-Identifier: GPL-2.0-or-later
// The diary in words for the web page: its browser build runs this in the
// folder where the page put the user's two files. It writes the CSV that
// `gainchart-csv export` writes as "export.csv" beside them and prints the
// words of `gainchart-csv check` and the weekly table, one line each, the
// kind of line first and the fields after it, separated by tabs:
//   summary|note|problem  SENTENCE
//   week  WEEK  DAY  WEIGHT  GAIN   (DAY 0 and empty fields: no weight that week)
//   csv   REASON                    (only when no CSV could be written)
#include <cstdio>
#include <string>

#include "utils/csv/check.h"
#include "utils/csv/reading.h"

namespace {

void Line(const char* kind, const std::string& text) { std::printf("%s\t%s\n", kind, text.c_str()); }

bool WriteCsv(const std::string& csv) {
  std::FILE* out = std::fopen("export.csv", "wb");
  if (!out) return false;
  const bool written = std::fwrite(csv.data(), 1, csv.size(), out) == csv.size();
  return std::fclose(out) == 0 && written;
}

}  // namespace

int main() {
  const gaincsv::DiaryWords words = gaincsv::TellDiary();
  for (const std::string& line : words.summary) Line("summary", line);
  for (const std::string& line : words.notes) Line("note", line);
  for (const std::string& line : words.problems) Line("problem", line);
  for (const gaincsv::WeekRow& row : words.weeks)
    Line("week", std::to_string(row.week) + "\t" + std::to_string(row.day) + "\t" + row.weight + "\t" + row.gain);
  std::string csv, why;
  if (!gaincsv::DiaryCsv(csv, why)) Line("csv", why);
  else if (!WriteCsv(csv)) Line("csv", "the CSV could not be written");
  return 0;
}
