// SPDX-License-Identifier: GPL-2.0-or-later
// Stroked fonts read from ".CHR" files (format in file_formats.h).
#pragma once
#include <cstdint>
#include <vector>

#include "platform/graph/graph_state.h"

namespace platform::graph_internal {

struct StrokeGlyph {
  int advance = 0;
  int first = 0;  // index of its first vertex
  int count = 0;
};

struct StrokeVertex {
  std::int8_t x, y;  // x == PenUp lifts the pen
};

struct StrokeFont {
  int first_char = 0;
  int top = 0, baseline = 0, bottom = 0;
  int across_num = 1, across_den = 1, updown_num = 1, updown_den = 1;
  std::vector<StrokeGlyph> glyphs;
  std::vector<StrokeVertex> vertices;

  const StrokeGlyph* Glyph(unsigned char c) const {
    const int i = c - first_char;
    return i >= 0 && i < static_cast<int>(glyphs.size()) ? &glyphs[i] : nullptr;
  }
};

FileVerdict ParseFontFile(const std::vector<std::uint8_t>& bytes, StrokeFont& font);

}  // namespace platform::graph_internal
