// SPDX-License-Identifier: GPL-2.0-or-later
// The built-in 8x8 font (generated at build time from a console font).
#pragma once
#include <cstdint>

namespace platform::graph_internal {

extern const std::uint8_t DefaultFontGlyphs[256][8];

}  // namespace platform::graph_internal
