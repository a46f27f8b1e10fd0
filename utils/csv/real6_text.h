// SPDX-License-Identifier: GPL-2.0-or-later
// Real6 values as decimal text: the shortest digits that give back the same
// six bytes, and the reading of such text.
#pragma once
#include <string>
#include <string_view>

#include "platform/runtime/real6.h"

namespace gaincsv {

enum NumberResult { NumberOk, NumberBad, NumberOutOfRange };

// Optional sign, digits with at most one point, optional exponent; blanks
// and tabs around it are allowed. A nonzero value whose size is outside
// 2^-128 .. (2 - 2^-39) x 2^126 is out of range; "0" gives the zero pattern.
NumberResult ParseReal6(std::string_view text, platform::Real6& out);

// The fewest significant digits that ParseReal6 turns back into `r` (an
// exponent byte of 0 reads as the value 0 and gives "0"). Plain notation for
// everyday sizes, "1.5e+30" style beyond.
std::string FormatReal6(const platform::Real6& r);

// The nearest double to a decimal as FormatReal6 writes it (0 for text that
// is not one).
double DecimalValue(std::string_view text);

}  // namespace gaincsv
