// SPDX-License-Identifier: GPL-2.0-or-later
// What the in-process benchmarks share: a folder holding the sample term and
// the built data files, made the current directory for the whole run, as the
// programs expect to find their files there; and a chart-like frame.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace benchsupport {

// Creates the folder once (later calls return it) and changes into it.
// Without stroked fonts the folder lacks the ".CHR" files, so that text
// falls back to the built-in font.
const std::string& EnterRunFolder(bool stroked_fonts = true);

// A 640x480 frame of colour numbers, row-major, as a chart has: axes, a
// rising line and rows of digit-like marks.
std::vector<std::uint8_t> ChartLikeFrame();

}  // namespace benchsupport
