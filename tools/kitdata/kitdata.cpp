// SPDX-License-Identifier: GPL-2.0-or-later
// kitdata: writes the chart kit's data files from their readable sources.
//   kitdata font4x6 <glyph source> <4x6.fon>
//   kitdata font8x8 <console font .psf.gz> <8x8.FON>
//   kitdata errors  <text source> <Error.msg>
// Any fault in a source ends the tool with exit code 1 and leaves no output.
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

bool Fail(const std::string& what) {
  std::cerr << "kitdata: " << what << "\n";
  return false;
}

bool ReadText(const std::string& path, std::vector<std::string>& lines) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail("cannot open " + path);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return true;
}

// Written beside the target and renamed over it, so a failed run leaves no
// half-written file for the build to take as done.
bool WriteFile(const std::string& path, const Bytes& bytes) {
  const std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) return Fail("cannot write " + temp);
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) return Fail("cannot rename to " + path);
  return true;
}

// Glyph source: "char <code>" and six rows of four cells ('#' lit, '.' not),
// one glyph for each code 32 to 126 in order; ';' lines and blank lines are
// notes. Row r becomes a nibble, leftmost cell in bit 3; rows 0 and 1 go to
// the low and high nibble of the third byte, 2 and 3 the second, 4 and 5
// the first.
bool Font4x6(const std::string& source, Bytes& out) {
  std::vector<std::string> lines;
  if (!ReadText(source, lines)) return false;
  out.assign(285, 0);
  int code = 32;
  std::size_t i = 0;
  auto skip_notes = [&] {
    while (i < lines.size() && (lines[i].empty() || lines[i][0] == ';')) ++i;
  };
  for (skip_notes(); i < lines.size(); skip_notes()) {
    const std::string expected = "char " + std::to_string(code);
    const std::string& head = lines[i];
    if (head.compare(0, expected.size(), expected) != 0 ||
        (head.size() > expected.size() && head[expected.size()] != ' '))
      return Fail(source + ":" + std::to_string(i + 1) + ": expected \"" + expected + "\"");
    if (code > 126) return Fail(source + ": glyph after code 126");
    ++i;
    std::array<std::uint8_t, 6> rows{};
    for (int r = 0; r < 6; ++r, ++i) {
      if (i >= lines.size() || lines[i].size() != 4 || lines[i].find_first_not_of(".#") != std::string::npos)
        return Fail(source + ":" + std::to_string(i + 1) + ": a glyph row is four of '.' or '#'");
      for (int c = 0; c < 4; ++c)
        if (lines[i][c] == '#') rows[r] |= static_cast<std::uint8_t>(8 >> c);
    }
    const std::size_t at = 3 * static_cast<std::size_t>(code - 32);
    out[at] = static_cast<std::uint8_t>(rows[4] | rows[5] << 4);
    out[at + 1] = static_cast<std::uint8_t>(rows[2] | rows[3] << 4);
    out[at + 2] = static_cast<std::uint8_t>(rows[0] | rows[1] << 4);
    ++code;
  }
  if (code != 127) return Fail(source + ": glyphs end before code 126");
  return true;
}

bool ReadGzip(const std::string& path, Bytes& out) {
  gzFile in = gzopen(path.c_str(), "rb");
  if (in == nullptr) return Fail("cannot open " + path);
  std::array<std::uint8_t, 4096> chunk{};
  int got = 0;
  while ((got = gzread(in, chunk.data(), chunk.size())) > 0) out.insert(out.end(), chunk.data(), chunk.data() + got);
  int error = 0;
  const char* message = got < 0 ? gzerror(in, &error) : nullptr;
  gzclose(in);
  if (got < 0) return Fail(path + ": " + (message ? message : "read error"));
  return true;
}

// A PSF1 console font of 8-row glyphs: its first 256 glyphs, one byte a row
// with the leftmost pixel in bit 7, are already the cell font's layout.
bool Font8x8(const std::string& source, Bytes& out) {
  Bytes psf;
  if (!ReadGzip(source, psf)) return false;
  if (psf.size() < 4 || psf[0] != 0x36 || psf[1] != 0x04) return Fail(source + ": not a PSF1 font");
  if (psf[3] != 8) return Fail(source + ": glyphs are " + std::to_string(psf[3]) + " rows high, not 8");
  if (psf.size() < 4 + 2048) return Fail(source + ": fewer than 256 glyphs");
  out.assign(psf.begin() + 4, psf.begin() + 4 + 2048);
  return true;
}

// Text source: ';' lines are notes; the other lines are the file's 37
// lines, printable ASCII, written with CR LF.
bool ErrorTexts(const std::string& source, Bytes& out) {
  std::vector<std::string> lines;
  if (!ReadText(source, lines)) return false;
  std::vector<std::string> kept;
  for (const std::string& line : lines)
    if (line.empty() || line[0] != ';') kept.push_back(line);
  if (kept.size() != 37) return Fail(source + ": " + std::to_string(kept.size()) + " lines, not 37");
  for (std::size_t n = 0; n < kept.size(); ++n) {
    const std::size_t limit = n == 36 ? 40 : 80;
    if (kept[n].empty() || kept[n].size() > limit)
      return Fail(source + ": line " + std::to_string(n + 1) + " is empty or longer than " + std::to_string(limit));
    for (char c : kept[n])
      if (c < 32 || c > 126) return Fail(source + ": line " + std::to_string(n + 1) + " is not printable ASCII");
    out.insert(out.end(), kept[n].begin(), kept[n].end());
    out.push_back('\r');
    out.push_back('\n');
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: kitdata font4x6|font8x8|errors <source> <output>\n";
    return 1;
  }
  const std::string_view what = argv[1];
  Bytes out;
  bool ok = false;
  if (what == "font4x6") ok = Font4x6(argv[2], out);
  else if (what == "font8x8") ok = Font8x8(argv[2], out);
  else if (what == "errors") ok = ErrorTexts(argv[2], out);
  else ok = Fail("unknown file kind " + std::string(what));
  return ok && WriteFile(argv[3], out) ? 0 : 1;
}
