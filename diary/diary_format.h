// SPDX-License-Identifier: GPL-2.0-or-later
// The diary's two files as bytes: the settings text "gbw.cfg" and the daily
// record file "evday.dat". Pure functions over bytes in memory, the one place
// that knows the layout: gainplot reads through it, gainchart-csv and the
// sample-term tool write through it, so that no writer and the reader can
// drift apart.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/runtime/real6.h"

namespace diary {

// "gbw.cfg": line 1 skipped, then the driver number, the base weight and the
// day count, each followed by the rest of its line.
struct PlotterSettingsRecord {
  std::int16_t DriverNumber;
  double BaseWeight;  // Real6 range and precision
  std::int16_t DayCount;
};

// What a read of the settings gives: the values (0 where none could be read)
// and the file error code pending afterwards (0 for none).
struct SettingsReading {
  PlotterSettingsRecord values{};
  std::uint16_t pending = 0;
  // For telling a person what the file holds: the token each value was read
  // from, as converted (empty where none was read), and which value (1 the
  // driver number, 2 the base weight, 3 the day count) was not a valid
  // number, 0 for none.
  std::string tokens[3];
  int invalid_value = 0;
};

// The settings in `text`, the file's bytes. The data ends at the first Ctrl-Z.
// While a code is pending (`pending` on entry, or one a read leaves) every
// later read yields 0, as in the program. Never fails.
SettingsReading ParseSettings(std::string_view text, std::uint16_t pending = 0);

// The same reading streamed from the file `name` in the current folder (names
// ignore case), so that a huge file is never held in memory. A failed open
// leaves its code; closing a file that never opened leaves DosFileNotOpen.
SettingsReading ReadSettingsFile(std::string_view name, std::uint16_t pending);

// The text a diary program writes for these values: a title line, then one
// value per line, all ending in CR LF. `base_weight` is a decimal that reads
// back as the weight (the CSV tool gives the shortest such digits).
std::string FormatSettings(std::int16_t driver, std::string_view base_weight, int day_count);

// Token conversions. Each returns false for an invalid token (the value is
// then 0).
bool ConvertIntegerToken(const char* token, std::size_t length, std::int32_t& value);
bool ConvertRealToken(const char* token, std::size_t length, double& value);

// "evday.dat": record d (days 1 to 280; record 0 is never read) begins at
// byte 274 x d and holds the day's weight, a Real6, in its first six bytes.
constexpr int MaxDays = 280;
constexpr std::size_t RecordSize = 274;
constexpr std::size_t WeightSize = sizeof(platform::Real6);

struct DailyRecord {
  platform::Real6 DayWeight;
  std::uint8_t Other[RecordSize - WeightSize];  // the diary's own data, never read here
};
static_assert(sizeof(DailyRecord) == RecordSize);

// Where day `day`'s record, and so its weight, begins in the file.
constexpr std::uint64_t RecordOffset(int day) {
  return static_cast<std::uint64_t>(RecordSize) * static_cast<unsigned>(day);
}

// Whether a record of which `delivered` bytes were read brings its weight. A
// record cut inside its weight brings none: no weight is a mix of two records.
constexpr bool HoldsWeight(std::size_t delivered) { return delivered >= WeightSize; }

// The weight of day `day` written into a whole file's bytes, which must hold
// that record's weight.
void PutWeight(std::span<std::uint8_t> file, int day, const platform::Real6& weight);

// Whether writing `weight` over a record whose weight bytes are `now` changes
// it: an empty weight (exponent byte 0, the value 0) keeps a record that is
// empty already as it is, stray bytes and all.
bool WeightChanges(const platform::Real6& now, const platform::Real6& weight);

}  // namespace diary
