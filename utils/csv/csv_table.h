// SPDX-License-Identifier: GPL-2.0-or-later
// The diary's weights as CSV (RFC 4180): a header row "day,weight,gain",
// then one row per day. The gain column is derived and not read back beyond
// checking that it is a number.
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "diary/diary_format.h"
#include "platform/runtime/real6.h"

namespace gaincsv {

struct WeightTable {
  bool given[diary::MaxDays + 1] = {};              // the day has a row
  platform::Real6 weight[diary::MaxDays + 1] = {};  // zero pattern = empty weight
  int given_on_line[diary::MaxDays + 1] = {};
  int last_day = 0;  // the largest day with a row, 0 for none
};

struct CsvError {
  int line = 0;
  int column = 0;
  std::string message;
};

// Fills `buffer` with up to `size` bytes of the CSV: the count, 0 at its
// end, -1 when it cannot be read (or must not be read further).
using CsvSource = std::function<long(char* buffer, std::size_t size)>;

// Reads the whole text; false with the first fault in `error`. The stream
// form holds a small buffer and one row, whatever the input's size; a
// failed source gives line 0.
bool ReadWeightTable(std::string_view text, WeightTable& table, CsvError& error);
bool ReadWeightTable(const CsvSource& source, WeightTable& table, CsvError& error);

// One CSV line (with its CR LF) of a day; empty strings for empty cells.
std::string CsvRow(int day, const std::string& weight, const std::string& gain);
inline constexpr std::string_view CsvHeader = "day,weight,gain\r\n";

}  // namespace gaincsv
