// SPDX-License-Identifier: GPL-2.0-or-later
// The reading side of gainchart-csv: the CSV of a diary's weights, read
// from the current folder as gainplot reads the files. It writes nothing,
// so the page's browser build runs it too.
#pragma once
#include <optional>
#include <string>

#include "platform/runtime/real6.h"

namespace gaincsv {

// The base weight as gainplot gets it, when "gbw.cfg" reads without a
// pending file error.
std::optional<double> ReadBaseWeight();

// The weight less the base weight as the CSV's gain column has it; empty
// without a base weight or for an empty weight.
std::string GainText(const platform::Real6& weight, const std::optional<double>& base);

// The CSV of "evday.dat" (header and one row per record that holds its
// weight); false with the reason, naming the file, in `why`.
bool DiaryCsv(std::string& csv, std::string& why);

// `export`: the CSV on stdout; the exit code (diary.h's ExitCode).
int ExportDiary();

}  // namespace gaincsv
