// SPDX-License-Identifier: GPL-2.0-or-later
// The CSV read as a stream gives what the whole text gives, whatever the
// sizes of the pieces it arrives in (a pipe hands over any number of bytes).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "utils/csv/csv_table.h"

namespace {

using gaincsv::CsvError;
using gaincsv::CsvSource;
using gaincsv::WeightTable;

// Slots past last_day are compared too, so a value left behind by only one of the two reads shows
// up. EXPECT lets the loop go on and report each differing day.
void ExpectSameTables(const WeightTable& a, const WeightTable& b) {
  EXPECT_EQ(a.last_day, b.last_day);
  for (int day = 0; day <= diary::MaxDays; ++day) {
    EXPECT_EQ(a.given[day], b.given[day]) << day;
    EXPECT_EQ(a.weight[day], b.weight[day]) << day;
    EXPECT_EQ(a.given_on_line[day], b.given_on_line[day]) << day;
  }
}

TEST(CsvStream, EveryPieceSizeGivesTheWholeTextsResult) {
  // Longer than the largest piece below, so this field is cut at least once at every piece size.
  const std::string long_field(70000, '1');
  const std::string cases[] = {
      "day,weight,gain\r\n1,120,\r\n2,\"12\"\"1\",\r\n",
      "\xEF\xBB\xBF\"day\",\"weight\",\"gain\"\n5,\" 120.5 \",\n2,0.1,7\n\n",
      "day,weight,gain\r3,1,\r4,2,\r\n\r\n",
      "day,weight,gain\r\n1,\"120,\r\n2,3,\r\n",
      "day,weight,gain\r\n\"1\"x,120,\r\n",
      "day,weight,gain\r\n1,\"1\r\n2\",\r\n",
      "day,weight,gain,note\r\n",
      "day,weight,gain\r\n1,120,,x,,,\r\n",
      "day,weight,gain\r\n3,1,\r\n4,2,\r\n3,2,\r\n",
      "day,weight,gain\r\n1," + long_field + ",\r\n",
      "day,weight,gain\r\n" + std::string(200000, ',') + "\r\n",
      "",
      "\xEF\xBB",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text.substr(0, 60));
    WeightTable whole_table;
    CsvError whole_error;
    const bool whole_ok = gaincsv::ReadWeightTable(std::string_view(text), whole_table, whole_error);
    // Small sizes cut inside sequences that belong together: with 2, the header's \r (offset 15)
    // ends one piece and its \n starts the next; with 3, the two arrive together.
    for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{65536}}) {
      std::size_t at = 0;
      const CsvSource source = [&](char* buffer, std::size_t size) -> long {
        // Once at reaches the end, n is 0, which tells the reader that the input is over. As n
        // never exceeds what is left, the subtraction cannot wrap.
        const std::size_t n = std::min({piece, size, text.size() - at});
        std::memcpy(buffer, text.data() + at, n);
        at += n;
        return static_cast<long>(n);
      };
      WeightTable table;
      CsvError error;
      EXPECT_EQ(gaincsv::ReadWeightTable(source, table, error), whole_ok) << piece;
      EXPECT_EQ(error.line, whole_error.line) << piece;
      EXPECT_EQ(error.column, whole_error.column) << piece;
      EXPECT_EQ(error.message, whole_error.message) << piece;
      // Compared after a refused text as well: what a failed read leaves in the table must not
      // depend on the pieces either.
      ExpectSameTables(table, whole_table);
    }
  }
}

TEST(CsvStream, ASourceThatFailsIsAFailureOfLineZero) {
  int calls = 0;
  const CsvSource source = [&](char* buffer, std::size_t) -> long {
    // Only the first call delivers: 17 bytes of header line and 3 of a record cut off inside its
    // weight.
    if (calls++ > 0) return -1;
    std::memcpy(buffer, "day,weight,gain\r\n1,1", 20);
    return 20;
  };
  WeightTable table;
  CsvError error;
  EXPECT_FALSE(gaincsv::ReadWeightTable(source, table, error));
  EXPECT_EQ(error.line, 0);
}

}  // namespace
