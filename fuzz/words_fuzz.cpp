// SPDX-License-Identifier: GPL-2.0-or-later
// The diary told in words (gainchart-csv check, the page's words) on any
// two files: it always completes, every sentence is plain printable text,
// every problem names its file first, the weekly table holds each week's
// own days, and no problem is told only where the chart can be drawn.
// Input: byte 0 flags (bit 0: no "gbw.cfg", bit 1: no "evday.dat"), byte 1
// the length n of "gbw.cfg", n bytes of it, the rest "evday.dat".
#include <cstdint>
#include <string>

#include "fuzz/check.h"
#include "platform/runtime/dosfile.h"
#include "utils/csv/check.h"
#include "utils/csv/reading.h"

namespace dos = platform::dos;

namespace {

bool Plain(const std::string& text) {
  for (const char c : text)
    if (c < 32 || c > 126) return false;
  return !text.empty();
}

bool StartsWith(const std::string& text, const char* start) { return text.rfind(start, 0) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const unsigned flags = data[0];
  const std::size_t n = std::min<std::size_t>(data[1], size - 2);
  dos::MemoryFiles files;
  if (!(flags & 1)) files["gbw.cfg"].assign(data + 2, data + 2 + n);
  if (!(flags & 2)) files["evday.dat"].assign(data + 2 + n, data + size);
  dos::UseMemoryFiles(&files);
  const gaincsv::DiaryWords words = gaincsv::TellDiary();
  std::string csv, why;
  const bool exported = gaincsv::DiaryCsv(csv, why);
  dos::UseMemoryFiles(nullptr);

  for (const auto* lines : {&words.summary, &words.notes, &words.problems})
    for (const std::string& line : *lines) FUZZ_CHECK(Plain(line));
  for (const std::string& line : words.problems)
    FUZZ_CHECK(StartsWith(line, "\"gbw.cfg\"") || StartsWith(line, "\"evday.dat\""));
  for (int i = 0; i < gaincsv::Weeks; ++i) {
    const gaincsv::WeekRow& row = words.weeks[i];
    FUZZ_CHECK(row.week == i + 1);
    FUZZ_CHECK(row.day == 0 || (row.day > 7 * i && row.day <= 7 * (i + 1)));
    FUZZ_CHECK((row.day == 0) == row.weight.empty());
  }
  // Missing files are always a problem; the CSV needs "evday.dat" only.
  if (flags & 3) FUZZ_CHECK(!words.problems.empty());
  FUZZ_CHECK(exported == !(flags & 2));
  FUZZ_CHECK(exported || !why.empty());
  return 0;
}
