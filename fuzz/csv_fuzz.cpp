// SPDX-License-Identifier: GPL-2.0-or-later
// The CSV reader: the text read whole, and the same text pulled through
// the stream form in chunks of sizes the input chooses, give the same
// table or the same error (line, column and words). The first byte seeds
// the chunk sizes; the rest is the CSV.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "fuzz/check.h"
#include "utils/csv/csv_table.h"

namespace {

bool SameTable(const gaincsv::WeightTable& a, const gaincsv::WeightTable& b) {
  return a.last_day == b.last_day && std::equal(std::begin(a.given), std::end(a.given), std::begin(b.given)) &&
         std::equal(std::begin(a.weight), std::end(a.weight), std::begin(b.weight)) &&
         std::equal(std::begin(a.given_on_line), std::end(a.given_on_line), std::begin(b.given_on_line));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::uint32_t seed = data[0] * 2654435761u + 1;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  auto whole = std::make_unique<gaincsv::WeightTable>();
  auto chunked = std::make_unique<gaincsv::WeightTable>();
  gaincsv::CsvError whole_error, chunked_error;
  const bool whole_ok = gaincsv::ReadWeightTable(text, *whole, whole_error);

  std::size_t at = 0;
  const gaincsv::CsvSource source = [&](char* buffer, std::size_t room) -> long {
    if (at >= text.size()) return 0;
    seed = seed * 1103515245u + 12345u;
    const std::uint32_t pick = seed >> 16;
    // Mostly a few bytes, now and then a large block, so that both the
    // refills at every byte and the buffer's own edges are reached.
    std::size_t n = (pick & 7) == 0 ? 4096 + pick % 70000 : 1 + pick % 13;
    n = std::min({n, room, text.size() - at});
    std::memcpy(buffer, text.data() + at, n);
    at += n;
    return static_cast<long>(n);
  };
  const bool chunked_ok = gaincsv::ReadWeightTable(source, *chunked, chunked_error);

  FUZZ_CHECK(whole_ok == chunked_ok);
  if (whole_ok) {
    FUZZ_CHECK(SameTable(*whole, *chunked));
  } else {
    FUZZ_CHECK(whole_error.line == chunked_error.line);
    FUZZ_CHECK(whole_error.column == chunked_error.column);
    FUZZ_CHECK(whole_error.message == chunked_error.message);
  }
  return 0;
}
