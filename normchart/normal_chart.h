// SPDX-License-Identifier: GPL-2.0-or-later
// The reference chart "Normal Weight Gain": the table of normal gain per
// week of term and the drawing of the whole chart with the chart kit.
#pragma once
#include <array>

#include "chartkit/bars.h"

namespace normchart {

// Pounds of gain; entry i (element i - 1) is bar i, the week from i - 1 to
// i. Entries 41 and 42 are copied but not drawn.
constexpr int NormalGainEntries = 42;
extern const std::array<double, NormalGainEntries> NormalGainTable;

// The point array the bars are drawn from; only the y values are set.
extern chartkit::PlotPoints GainPoints;

constexpr const char* Prompt = "Press Space To Continue..";

// Every step of the program up to the wait for a key: the table copied into
// the points, the kit started, the labels, the framed chart window, the
// bars and the prompt.
void DrawNormalChart();

}  // namespace normchart
