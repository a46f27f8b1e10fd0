// SPDX-License-Identifier: GPL-2.0-or-later
// Text: the built-in 8x8 font and the stroked fonts, left to right or bottom
// to top. The point given is the top-left corner of the text's box; vertical
// text reads upward from the bottom of its box, the tops of its letters to
// the left.
#include <algorithm>
#include <cmath>
#include <string>

#include "platform/graph/default_font.h"
#include "platform/graph/graph.h"
#include "platform/graph/graph_state.h"
#include "platform/graph/stroke_font.h"

namespace platform {

using namespace graph_internal;

namespace {

constexpr int FontCount = 5;
const char* const FontFiles[FontCount] = {"", "TRIP.CHR", "LITT.CHR", "SANS.CHR", "GOTH.CHR"};

struct LoadedFont {
  bool loaded = false;
  bool reported = false;  // its failure was told once already
  StrokeFont font;
};
LoadedFont Fonts[FontCount];

// Loads a stroked font unless it is loaded; on failure tells why (once).
int LoadFont(int number) {
  LoadedFont& slot = Fonts[number];
  if (slot.loaded) return GrOk;
  const std::string name = Graph.path + FontFiles[number];
  std::vector<std::uint8_t> bytes;
  int dos_error = 0;
  FileVerdict verdict = ReadDataFile(name, bytes, dos_error);
  if (verdict == FileVerdict::Ok) verdict = ParseFontFile(bytes, slot.font);
  if (verdict == FileVerdict::Ok) {
    slot.loaded = true;
    return GrOk;
  }
  if (!slot.reported)
    Complain("font file " + name + " " + VerdictText(verdict, dos_error) + "; the default font is used");
  slot.reported = true;
  switch (verdict) {
    case FileVerdict::Missing: return GrFontNotFound;
    case FileVerdict::Unreadable: return GrIoError;
    default: return GrInvalidFont;
  }
}

// std::llround without the library call, for the stroked text's thousands
// of points: the same result (halves away from zero). Below 2^52 the
// truncation and the rest are exact.
std::int64_t RoundHalfAway(double v) {
  if (!(std::fabs(v) < 0x1p52)) return std::llround(v);
  const auto t = static_cast<std::int64_t>(v);
  const double rest = v - static_cast<double>(t);
  if (rest >= 0.5) return t + 1;
  if (rest <= -0.5) return t - 1;
  return t;
}

// Scale of the current text: pixels per font unit (stroked) or per font
// pixel (built-in), across and up-down the letters.
struct Scale {
  double x, y;
};

Scale CurrentScale() {
  if (Graph.font == DefaultFont) {
    // The bitmap font grows by whole pixels only; it never shrinks away.
    if (!Graph.user_size) return {double(Graph.size), double(Graph.size)};
    const double x = std::max(1.0, std::round(double(Graph.mult_x) / Graph.div_x));
    const double y = std::max(1.0, std::round(double(Graph.mult_y) / Graph.div_y));
    return {x, y};
  }
  const StrokeFont& f = Fonts[Graph.font].font;
  const double fx = Graph.user_size ? double(Graph.mult_x) / Graph.div_x : Graph.size / 4.0;
  const double fy = Graph.user_size ? double(Graph.mult_y) / Graph.div_y : Graph.size / 4.0;
  return {fx * f.across_num / f.across_den, fy * f.updown_num / f.updown_den};
}

// Places text-space pixels (u along the text, v down across it) on the
// screen for a text whose box is `length` pixels long at (x, y).
struct Placement {
  std::int64_t x, y, length;
  bool vertical;
  void Map(std::int64_t u, std::int64_t v, std::int64_t& sx, std::int64_t& sy) const {
    if (vertical) {
      sx = x + v;
      sy = y + length - 1 - u;
    } else {
      sx = x + u;
      sy = y + v;
    }
  }
};

std::int64_t TextLength(std::string_view text, Scale s) {
  if (Graph.font == DefaultFont) return static_cast<std::int64_t>(text.size()) * 8 * static_cast<std::int64_t>(s.x);
  double units = 0;
  for (unsigned char c : text)
    if (const StrokeGlyph* g = Fonts[Graph.font].font.Glyph(c)) units += g->advance;
  return std::llround(units * s.x);
}

void DrawBitmapText(std::string_view text, const Placement& at, Scale s) {
  const int bx = static_cast<int>(s.x), by = static_cast<int>(s.y);
  std::int64_t pen = 0;
  for (unsigned char c : text) {
    for (int row = 0; row < 8; ++row) {
      const std::uint8_t bits = DefaultFontGlyphs[c][row];
      for (int col = 0; col < 8; ++col) {
        if (!(bits & (0x80 >> col))) continue;
        for (int v = 0; v < by; ++v)
          for (int u = 0; u < bx; ++u) {
            std::int64_t x, y;
            at.Map(pen + col * bx + u, row * by + v, x, y);
            PlotPixel(x, y);
          }
      }
    }
    pen += 8 * bx;
  }
}

void DrawStrokedText(std::string_view text, const Placement& at, Scale s) {
  const StrokeFont& f = Fonts[Graph.font].font;
  double pen = 0;
  for (unsigned char c : text) {
    const StrokeGlyph* g = f.Glyph(c);
    if (!g) continue;
    bool down = false;
    std::int64_t last_x = 0, last_y = 0;
    for (int i = 0; i < g->count; ++i) {
      const StrokeVertex& p = f.vertices[g->first + i];
      if (p.x == graph_files::PenUp) {
        down = false;
        continue;
      }
      std::int64_t x, y;
      at.Map(RoundHalfAway(pen + p.x * s.x), RoundHalfAway(p.y * s.y), x, y);
      if (down) DrawSegment(last_x, last_y, x, y);
      last_x = x;
      last_y = y;
      down = true;
    }
    pen += g->advance * s.x;
  }
}

}  // namespace

namespace graph_internal {

void ResetText() {
  Graph.font = DefaultFont;
  Graph.direction = HorizDir;
  Graph.size = 1;
  Graph.user_size = false;
  Graph.mult_x = Graph.div_x = Graph.mult_y = Graph.div_y = 1;
}

void ForgetFonts() {
  for (LoadedFont& slot : Fonts) slot = LoadedFont{};
}

}  // namespace graph_internal

void SetTextStyle(int font, int direction, int size) {
  if (!Graph.active) {
    Graph.result = GrNoInitGraph;
    return;
  }
  Graph.direction = direction == VertDir ? VertDir : HorizDir;
  Graph.size = std::clamp(size, 1, 10);
  Graph.user_size = false;
  if (font < 0 || font >= FontCount) {
    Graph.result = GrInvalidFontNum;
    font = DefaultFont;
  }
  if (font != DefaultFont) {
    const int loaded = LoadFont(font);
    if (loaded != GrOk) {
      Graph.result = loaded;
      font = DefaultFont;
      Graph.size = 1;
    }
  }
  Graph.font = font;
}

void SetUserCharSize(int mult_x, int div_x, int mult_y, int div_y) {
  if (!Graph.active) return;
  if (mult_x > GetMaxX() || div_x > GetMaxX() || mult_y > GetMaxY() || div_y > GetMaxY()) return;
  if (mult_x < 1 || div_x < 1 || mult_y < 1 || div_y < 1) {
    Graph.result = GrError;
    return;
  }
  Graph.user_size = true;
  Graph.mult_x = mult_x;
  Graph.div_x = div_x;
  Graph.mult_y = mult_y;
  Graph.div_y = div_y;
}

void OutTextXY(int x, int y, std::string_view text) {
  if (!Graph.active) return;
  const Scale s = CurrentScale();
  const Placement at{std::int64_t{Graph.viewport_left} + x, std::int64_t{Graph.viewport_top} + y, TextLength(text, s),
                     Graph.direction == VertDir};
  if (Graph.font == DefaultFont) DrawBitmapText(text, at, s);
  else DrawStrokedText(text, at, s);
}

void OutText(std::string_view text) {
  if (!Graph.active) return;
  OutTextXY(Graph.position_x, Graph.position_y, text);
  if (Graph.direction == HorizDir) {
    const std::int64_t x = Graph.position_x + TextLength(text, CurrentScale());
    Graph.position_x = static_cast<int>(std::clamp<std::int64_t>(x, INT32_MIN, INT32_MAX));
  }
}

}  // namespace platform
