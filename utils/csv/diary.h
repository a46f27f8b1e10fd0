// SPDX-License-Identifier: GPL-2.0-or-later
// The writing jobs of gainchart-csv on a diary folder (export and check, which
// only read, are reading.h and check.h). Each returns the exit
// code: 0 done, 1 a file could not be read or written (or would be
// overwritten), 2 a bad CSV or bad arguments. Messages go to stderr.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/runtime/real6.h"
#include "utils/csv/csv_table.h"

namespace gaincsv {

enum ExitCode { ExitDone = 0, ExitFileProblem = 1, ExitBadInput = 2 };

struct NewSettings {
  platform::Real6 base{};
  std::int16_t driver = 9;
};

// The CSV has been read already; the current folder is the diary's. Both
// hold the folder's lock (FolderLock) while they write.
int ImportDiary(const WeightTable& table, const std::optional<NewSettings>& settings);
int UpdateDiary(const WeightTable& table);

}  // namespace gaincsv
