// SPDX-License-Identifier: GPL-2.0-or-later
// Writes a realistic sample term into a folder: "gbw.cfg" and "evday.dat"
// (record 0 and one record a day), in the diary's format. Deterministic.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "diary/diary_format.h"
#include "platform/runtime/real6.h"

namespace {

constexpr int Driver = 9;
constexpr const char* BaseWeightText = "131.5";
constexpr double BaseWeight = 131.5;

std::uint32_t Seed = 20261222;
double Noise() {  // uniform in [-1, 1)
  Seed = Seed * 1664525u + 1013904223u;
  return (Seed >> 8) / 8388608.0 - 1.0;
}

// Expected gain in pounds by day: slow in the first weeks, then about a pound a week.
double ExpectedGain(int day) {
  const double week = day / 7.0;
  return week < 13 ? 0.12 * week * week / 13 : 1.56 + (week - 13) * 0.9;
}

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

std::vector<std::uint8_t> Records() {
  std::vector<std::uint8_t> file(diary::RecordOffset(diary::MaxDays + 1), 0);
  for (int day = 1; day <= diary::MaxDays; ++day) {
    const bool skipped = day % 23 == 0 || (day > 150 && day < 156);  // days the diary has no weight
    const double weight = BaseWeight + ExpectedGain(day) + 0.6 * Noise() - 0.4;
    platform::Real6 r{};
    if (!skipped) platform::DoubleToReal6(std::round(weight * 10) / 10, r);
    diary::PutWeight(file, day, r);
    // The rest belongs to the diary: a note of the day, as the diary keeps it.
    char* note = reinterpret_cast<char*>(&file[diary::RecordOffset(day) + diary::WeightSize]);
    std::snprintf(note, diary::RecordSize - diary::WeightSize, "day %d", day);
  }
  return file;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const std::string cfg = diary::FormatSettings(Driver, BaseWeightText, diary::MaxDays);
  if (!WriteFile(dir + "/gbw.cfg", {cfg.begin(), cfg.end()}) || !WriteFile(dir + "/evday.dat", Records())) {
    std::perror(dir.c_str());
    return 1;
  }
  return 0;
}
