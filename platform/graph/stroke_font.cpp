// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/graph/stroke_font.h"

#include <cstddef>
#include <cstring>

namespace platform::graph_internal {

namespace files = platform::graph_files;

namespace {

// Low byte first: the bytes FE FF give 65534 here and -2 through S16. Neither checks bounds, so at
// + 1 must already be known to lie inside the vector.
int U16(const std::vector<std::uint8_t>& b, std::size_t at) { return b[at] | (b[at + 1] << 8); }
int S16(const std::vector<std::uint8_t>& b, std::size_t at) { return static_cast<std::int16_t>(U16(b, at)); }

// Comes to 30, so the last header field, read at 28, ends where the glyph table begins.
constexpr std::size_t HeaderSize = 8 + 2 + 2 * 5 + 2 * 4 + 2;
constexpr std::size_t GlyphEntrySize = 5;

}  // namespace

// Fills a local font and moves it out only on success, so a rejected file leaves the caller's
// `font` as it was.
FileVerdict ParseFontFile(const std::vector<std::uint8_t>& bytes, StrokeFont& font) {
  if (bytes.size() < 8 || std::memcmp(bytes.data(), files::FontSignature, 8) != 0) return FileVerdict::NotOurs;
  if (bytes.size() < HeaderSize + 4) return FileVerdict::Damaged;
  const std::size_t end = bytes.size() - 4;
  std::uint32_t stored = 0;
  for (int i = 0; i < 4; ++i) stored |= static_cast<std::uint32_t>(bytes[end + i]) << (8 * i);
  if (stored != files::Checksum(bytes.data(), end)) return FileVerdict::Damaged;
  StrokeFont f;
  const int version = U16(bytes, 8);
  f.first_char = U16(bytes, 10);
  const int count = U16(bytes, 12);
  f.top = S16(bytes, 14);
  f.baseline = S16(bytes, 16);
  f.bottom = S16(bytes, 18);
  f.across_num = U16(bytes, 20);
  f.across_den = U16(bytes, 22);
  f.updown_num = U16(bytes, 24);
  f.updown_den = U16(bytes, 26);
  const int vertex_count = U16(bytes, 28);
  // CurrentScale divides by both denominators, so zero must not get through.
  const bool sound = version == files::FormatVersion && count >= 1 && f.first_char + count <= 256 &&
                     f.across_num >= 1 && f.across_den >= 1 && f.updown_num >= 1 && f.updown_den >= 1 &&
                     f.top <= f.baseline && f.baseline <= f.bottom;
  // The size must match exactly: one glyph and three vertices need 30 + 5 + 6 = 41 bytes before
  // the checksum. The table reads and the copy below rely on this.
  if (!sound || end != HeaderSize + GlyphEntrySize * count + 2 * static_cast<std::size_t>(vertex_count))
    return FileVerdict::Damaged;
  f.glyphs.resize(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const std::size_t at = HeaderSize + GlyphEntrySize * i;
    StrokeGlyph& g = f.glyphs[static_cast<std::size_t>(i)];
    g = {bytes[at], U16(bytes, at + 1), U16(bytes, at + 3)};
    // DrawStrokedText indexes the vertices without a check and depends on this one. Both terms are
    // at most 65535, so the int sum cannot overflow.
    if (g.first + g.count > vertex_count) return FileVerdict::Damaged;
  }
  // The vertices are stored as the file has them, x then y, a byte each:
  // copied in one go (the size of the file was checked above).
  static_assert(sizeof(StrokeVertex) == 2 && offsetof(StrokeVertex, x) == 0 && offsetof(StrokeVertex, y) == 1);
  const std::size_t base = HeaderSize + GlyphEntrySize * count;
  f.vertices.resize(static_cast<std::size_t>(vertex_count));
  if (vertex_count > 0) std::memcpy(f.vertices.data(), bytes.data() + base, 2 * static_cast<std::size_t>(vertex_count));
  font = std::move(f);
  return FileVerdict::Ok;
}

}  // namespace platform::graph_internal
