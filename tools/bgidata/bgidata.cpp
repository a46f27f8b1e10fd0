// SPDX-License-Identifier: GPL-2.0-or-later
// Build-time maker of the graphics library's data:
//   bgidata driver SOURCE.drv OUT.BGI        a driver file from its mode list
//   bgidata font SOURCE.fnt FONTDIR OUT.CHR  a stroked font from a Hershey face
//   bgidata bitmap FONT.psf[.gz] OUT.cpp     the built-in 8x8 font as C++ source
#include <zlib.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "platform/graph/file_formats.h"

namespace files = platform::graph_files;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The constant false lets a caller report and give up in one return statement; main() turns it
// into exit code 1.
bool Fail(const std::string& what) {
  std::cerr << "bgidata: " << what << "\n";
  return false;
}

// Low byte first: 640 (0x0280) becomes 80 02. Bits above the sixteenth are dropped silently, so a
// value that may pass 65535 needs a check by the caller.
void Put16(Bytes& out, int v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

// A field of fixed width, filled up with zeros. Callers accept only names shorter than `size`, so
// at least one zero ends the name.
void PutName(Bytes& out, const std::string& name, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) out.push_back(i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0);
}

// The checksum covers the bytes present at the time of the call, so this must be the last addition
// to a file. Its four bytes go low byte first.
void Seal(Bytes& out) {
  const std::uint32_t sum = files::Checksum(out.data(), out.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(sum >> (8 * i)));
}

bool WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return out ? true : Fail("cannot write " + path);
}

// Lines of a readable source without comments and blank lines.
std::vector<std::string> SourceLines(const std::string& path) {
  // A file that cannot be opened gives no lines and no message here. The callers catch it later:
  // MakeDriver by its driver count, ReadFontDef by the empty `hershey`.
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    // Without a '#', find() gives npos and substr() keeps the whole line.
    line = line.substr(0, line.find('#'));
    if (line.find_first_not_of(" \t\r") != std::string::npos) lines.push_back(line);
  }
  return lines;
}

struct Mode {
  std::string name;
  int width, height, colours;
};
struct Driver {
  int number;
  std::string name;
  std::vector<Mode> modes;
};

// The positive sizes also matter to MakeDriver, which divides by the gcd of values made from them.
// The name must be shorter than its field to leave room for the closing zero.
bool ValidMode(const Mode& m) {
  const bool colours = m.colours == 2 || m.colours == 4 || m.colours == 16 || m.colours == 256;
  return colours && m.width > 0 && m.width <= files::MaxWidth && m.height > 0 && m.height <= files::MaxHeight &&
         m.name.size() < files::ModeNameSize;
}

// Reads and checks the whole source before WriteFile opens the target, so a faulty source leaves
// an earlier output untouched.
bool MakeDriver(const std::string& source, const std::string& target) {
  std::vector<Driver> drivers;
  for (const std::string& line : SourceLines(source)) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "driver") {
      Driver d{};
      if (!(words >> d.number >> d.name) || d.name.size() >= files::DriverNameSize)
        return Fail(source + ": bad driver line: " + line);
      drivers.push_back(d);
    } else if (key == "mode" && !drivers.empty()) {
      Mode m{};
      if (!(words >> m.name >> m.width >> m.height >> m.colours) || !ValidMode(m))
        return Fail(source + ": bad mode line: " + line);
      // A mode belongs to the driver line last read. One that comes before any driver line ends in
      // the "unknown line" branch.
      drivers.back().modes.push_back(m);
    } else {
      return Fail(source + ": unknown line: " + line);
    }
  }
  if (drivers.empty() || drivers.size() > files::MaxDriversPerFile) return Fail(source + ": driver count");
  Bytes out(files::DriverSignature, files::DriverSignature + 8);
  Put16(out, files::FormatVersion);
  Put16(out, static_cast<int>(drivers.size()));
  for (const Driver& d : drivers) {
    if (d.modes.empty() || d.modes.size() > files::MaxModes) return Fail(source + ": mode count of " + d.name);
    Put16(out, d.number);
    PutName(out, d.name, files::DriverNameSize);
    Put16(out, static_cast<int>(d.modes.size()));
    for (const Mode& m : d.modes) {
      // A 4:3 picture: pixel width : height = 4 h : 3 w, reduced.
      const int ax = 4 * m.height, ay = 3 * m.width, g = std::gcd(ax, ay);
      PutName(out, m.name, files::ModeNameSize);
      // For 640 x 350 the pair is 1400 : 1920, with gcd 40, stored as 35 and 48; 640 x 480 gives 1
      // and 1, square pixels.
      for (int v : {m.width, m.height, m.colours, ax / g, ay / g}) Put16(out, v);
    }
  }
  Seal(out);
  return WriteFile(target, out);
}

// Coordinates count from 'R' as zero, with y growing downwards. A pen-up entry holds a marker in
// x, not a position, so code that walks the points must test for it before any arithmetic.
struct Glyph {
  int left = 0, right = 0;
  std::vector<std::pair<int, int>> points;  // x == PenUp: pen up
};

// A Hershey ".jhf" face: per glyph a 5-character number, a 3-character
// vertex count, then that many coordinate pairs (letters, 'R' = 0; the
// first pair gives the left and right edges, " R" lifts the pen). Long
// glyphs may continue on the next line.
bool ReadHershey(const std::string& path, std::vector<Glyph>& glyphs) {
  std::ifstream in(path);
  if (!in) return Fail("cannot read " + path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t at = 0;
  auto skip_line_ends = [&] {
    while (at < text.size() && (text[at] == '\n' || text[at] == '\r')) ++at;
  };
  // Collects `n` characters and passes over line ends among them, which joins a glyph continued on
  // the next line. False means that the text ended first.
  auto take = [&](std::size_t n, std::string& piece) {
    piece.clear();
    while (piece.size() < n && at < text.size()) {
      if (text[at] != '\n' && text[at] != '\r') piece += text[at];
      ++at;
    }
    return piece.size() == n;
  };
  for (skip_line_ends(); at < text.size(); skip_line_ends()) {
    std::string head, pair;
    if (!take(8, head)) return Fail(path + ": short glyph header");
    // The glyph number in the first five characters is ignored: a glyph's place in the file
    // decides its character code. Text that is no number gives 0 and is refused below.
    const int count = std::atoi(head.substr(5, 3).c_str());
    // The count includes the pair of edges, so 1 is valid: a glyph without strokes, such as a
    // space.
    if (count < 1) return Fail(path + ": bad vertex count");
    Glyph g;
    for (int i = 0; i < count; ++i) {
      if (!take(2, pair)) return Fail(path + ": short glyph");
      if (i == 0) {
        // 'J' gives -8 and 'Z' gives 8, a glyph 16 units wide.
        g.left = pair[0] - 'R';
        g.right = pair[1] - 'R';
      } else if (pair == " R") {
        g.points.emplace_back(files::PenUp, 0);
      } else {
        g.points.emplace_back(pair[0] - 'R', pair[1] - 'R');
      }
    }
    glyphs.push_back(g);
  }
  return true;
}

// `first` is the character code of the face's first glyph. The two pairs go into the font header
// unchanged and stay 1 and 1 when the source leaves them out; `hershey` has no default and must be
// given.
struct FontDef {
  std::string hershey;
  int first = 32;
  int across[2] = {1, 1};
  int updown[2] = {1, 1};
};

bool ReadFontDef(const std::string& path, FontDef& def) {
  for (const std::string& line : SourceLines(path)) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    bool ok = true;
    if (key == "hershey") ok = static_cast<bool>(words >> def.hershey);
    else if (key == "first") ok = static_cast<bool>(words >> def.first);
    else if (key == "across") ok = static_cast<bool>(words >> def.across[0] >> def.across[1]);
    else if (key == "updown") ok = static_cast<bool>(words >> def.updown[0] >> def.updown[1]);
    else ok = false;
    if (!ok) return Fail(path + ": bad line: " + line);
  }
  if (def.hershey.empty() || def.across[1] < 1 || def.updown[1] < 1 || def.across[0] < 1 || def.updown[0] < 1)
    return Fail(path + ": incomplete font definition");
  return true;
}

// With `lowest` set this returns the largest y, since y grows downwards: for points at -12 and 9
// it gives 9, otherwise -12. A glyph without strokes returns -1000 or 1000, values that lose
// against the starting 0 when MakeFont takes its maximum or minimum.
int MinY(const Glyph& g, bool lowest) {
  int v = lowest ? -1000 : 1000;
  for (auto [x, y] : g.points)
    if (x != files::PenUp) v = lowest ? std::max(v, y) : std::min(v, y);
  return v;
}

bool MakeFont(const std::string& source, const std::string& font_dir, const std::string& target) {
  FontDef def;
  std::vector<Glyph> glyphs;
  // The order matters: ReadHershey needs the face's file name, which ReadFontDef fills in.
  if (!ReadFontDef(source, def) || !ReadHershey(font_dir + "/" + def.hershey, glyphs)) return false;
  const int count = static_cast<int>(glyphs.size());
  if (def.first < 0 || def.first + count > 256 || def.first > 'p' || def.first + count <= 'p')
    return Fail(source + ": character range");
  // The top line above the highest letter or digit, the baseline under "H",
  // the bottom line under the lowest descender.
  int top = 0, bottom = 0;
  for (int c = def.first; c < def.first + count; ++c) {
    const Glyph& g = glyphs[c - def.first];
    // Brackets and other signs may rise above the letters, so they do not count for the top line;
    // the bottom line takes every glyph into account.
    if (std::isalnum(c)) top = std::min(top, MinY(g, false));
    bottom = std::max(bottom, MinY(g, true));
  }
  const int baseline = MinY(glyphs['H' - def.first], true);
  Bytes out(files::FontSignature, files::FontSignature + 8);
  Put16(out, files::FormatVersion);
  // Heights are stored as distances from the top line: with top -12, baseline 9 and bottom 16 they
  // are 21 and 28.
  for (int v : {def.first, count, 0, baseline - top, bottom - top}) Put16(out, v);
  for (int v : {def.across[0], def.across[1], def.updown[0], def.updown[1]}) Put16(out, v);
  // Gathered apart because the file holds the vertex total, then the whole glyph table, then the
  // vertices, and the total is known only after the last glyph.
  Bytes table, vertices;
  int vertex_count = 0;
  for (const Glyph& g : glyphs) {
    const int advance = g.right - g.left;
    if (advance < 0 || advance > 255) return Fail(source + ": glyph width");
    table.push_back(static_cast<std::uint8_t>(advance));
    // The index of the glyph's first vertex, counted in vertices and not in bytes; a vertex takes
    // two bytes. If the first glyph has no points and the second has 8, the third starts at 8.
    Put16(table, vertex_count);
    Put16(table, static_cast<int>(g.points.size()));
    for (auto [x, y] : g.points) {
      // Moves the origin to the glyph's left edge and the top line: with left -8 and top -12 the
      // point (-3, 9) becomes (5, 21). Signs taller than the letters get a negative y.
      const int px = x == files::PenUp ? x : x - g.left, py = x == files::PenUp ? 0 : y - top;
      if (x != files::PenUp && (px < -127 || px > 127 || py < -128 || py > 127))
        return Fail(source + ": glyph too large");
      vertices.push_back(static_cast<std::uint8_t>(px));
      vertices.push_back(static_cast<std::uint8_t>(py));
    }
    vertex_count += static_cast<int>(g.points.size());
  }
  // Put16 has already cut the indices in `table` to 16 bits. None of them exceeds the total, so
  // this one check covers them all before anything is written.
  if (vertex_count > 65535) return Fail(source + ": too many vertices");
  Put16(out, vertex_count);
  out.insert(out.end(), table.begin(), table.end());
  out.insert(out.end(), vertices.begin(), vertices.end());
  Seal(out);
  // Checked after Seal so that the checksum's four bytes count towards the limit.
  if (out.size() > files::MaxFileSize) return Fail(source + ": font too large");
  return WriteFile(target, out);
}

// A PC screen font (PSF version 1, possibly gzipped) of 8-pixel-high glyphs:
// the first 256 glyphs become the library's built-in font.
bool MakeBitmap(const std::string& source, const std::string& target) {
  gzFile in = gzopen(source.c_str(), "rb");
  if (!in) return Fail("cannot read " + source);
  // Room for the 4-byte header and 256 glyphs of 8 rows, 2052 bytes. Glyphs beyond these are left
  // unread.
  std::uint8_t data[4 + 256 * 8];
  // gzread passes a file that is not gzipped through unchanged, so both forms of the font take
  // this path.
  const int got = gzread(in, data, sizeof data);
  gzclose(in);
  // The length is tested first, so the header bytes are looked at only when they have been filled.
  if (got != static_cast<int>(sizeof data) || data[0] != 0x36 || data[1] != 0x04 || data[3] != 8)
    return Fail(source + ": not an 8x8 PSF font");
  std::ofstream out(target, std::ios::trunc);
  // Only the file name goes into the output, which keeps it the same wherever the source folder
  // lies. Without a slash, npos + 1 wraps to 0 and the whole name is used.
  out << "// Generated by bgidata from " << source.substr(source.find_last_of('/') + 1)
      << ": the built-in 8x8 font, one byte a row, the top bit leftmost.\n"
      << "#include \"platform/graph/default_font.h\"\n\n"
      << "namespace platform::graph_internal {\n\n"
      << "const std::uint8_t DefaultFontGlyphs[256][8] = {\n";
  for (int c = 0; c < 256; ++c) {
    out << "    {";
    for (int r = 0; r < 8; ++r) {
      char hex[8];
      // Glyph c, row r lies at 4 + 8c + r: the top row of 'A' (65) is byte 524.
      std::snprintf(hex, sizeof hex, "0x%02X", data[4 + c * 8 + r]);
      out << hex << (r < 7 ? ", " : "");
    }
    out << "},\n";
  }
  out << "};\n\n}  // namespace platform::graph_internal\n";
  return out ? true : Fail("cannot write " + target);
}

}  // namespace

int main(int argc, char** argv) {
  // Without arguments the command is empty and falls through to the usage message, as does a known
  // command with the wrong number of arguments.
  const std::string command = argc > 1 ? argv[1] : "";
  bool ok = false;
  if (command == "driver" && argc == 4) ok = MakeDriver(argv[2], argv[3]);
  else if (command == "font" && argc == 5) ok = MakeFont(argv[2], argv[3], argv[4]);
  else if (command == "bitmap" && argc == 4) ok = MakeBitmap(argv[2], argv[3]);
  else Fail("usage: bgidata driver SRC OUT | font SRC FONTDIR OUT | bitmap PSF OUT");
  return ok ? 0 : 1;
}
