// SPDX-License-Identifier: GPL-2.0-or-later
// The kit's data files as the build makes them, and the tool that makes
// them refusing sources it cannot read.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "chartkit/errors.h"
#include "tests/chartkit/kit_support.h"

namespace {

using kittest::BuiltFile;

// Splits at CR LF pairs. A CR or LF on its own stays in the line, and an unterminated last line
// fails the expectation below and is not returned.
std::vector<std::string> Lines(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The bound is tested first, so a CR as the last byte does not read past the end.
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      lines.push_back(line);
      line.clear();
      ++i;
    } else {
      line += static_cast<char>(bytes[i]);
    }
  }
  EXPECT_EQ(line, "") << "every line ends with CR LF";
  return lines;
}

TEST(KitData, ErrorMsgHasANameForEveryProcedureAndATextForEveryCode) {
  const std::vector<std::string> lines = Lines(BuiltFile("Error.msg"));
  // 28 procedure names, 8 error texts and the trailer, in the order LoadErrorTexts reads them.
  ASSERT_EQ(lines.size(), 37u);
  EXPECT_EQ(lines[0], "InitGraphic");
  EXPECT_EQ(lines[1], "SetWorldArea");
  EXPECT_EQ(lines[2], "UseWorld");
  EXPECT_EQ(lines[3], "SetWindowArea");
  EXPECT_EQ(lines[4], "UseWindow");
  EXPECT_EQ(lines[19], "BarChart");
  EXPECT_EQ(lines[28], "Error.MSG missing");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_FALSE(lines[i].empty()) << i + 1;
    // Loading cuts names and texts at 80 characters and the trailer at 40, so a longer line would
    // lose its end.
    EXPECT_LE(lines[i].size(), i == 36 ? 40u : 80u) << i + 1;
  }
  std::set<std::string> names(lines.begin(), lines.begin() + 28);
  EXPECT_EQ(names.size(), 28u) << "each procedure has a name of its own";
}

TEST(KitData, TheFontsHaveTheirSizesAndDistinctGlyphs) {
  const std::vector<std::uint8_t> small = BuiltFile("4x6.fon"), cells = BuiltFile("8x8.FON");
  // 95 characters, 32 to 126, of 4 by 6 bits make 3 bytes each, hence 285. The cell font has 256
  // glyphs of 8 bytes.
  ASSERT_EQ(small.size(), 285u);
  ASSERT_EQ(cells.size(), 2048u);
  std::set<std::vector<std::uint8_t>> glyphs;
  for (int code = 32; code <= 126; ++code) {
    const std::vector<std::uint8_t> g(small.begin() + 3 * (code - 32), small.begin() + 3 * (code - 32) + 3);
    // Passes when a glyph is blank exactly if it is the space, so it catches both a lit space and
    // an empty letter.
    EXPECT_EQ(g == std::vector<std::uint8_t>(3, 0), code == 32) << "glyph " << code;
    glyphs.insert(g);
  }
  EXPECT_EQ(glyphs.size(), 95u) << "no two characters look the same";
  for (int code = 33; code <= 126; ++code) {
    bool lit = false;
    for (int r = 0; r < 8; ++r) lit = lit || cells[8 * code + r];
    EXPECT_TRUE(lit) << "cell glyph " << code;
  }
}

struct BadSource {
  const char* kind;
  std::string text;
};

TEST(KitDataTool, RefusesBrokenSourcesAndWritesNothing) {
  // A well-formed font source: 95 glyphs of six blank rows. The bad cases are cut or extended from
  // it, and it is also the good source at the end.
  std::string glyph_rows;
  for (int c = 32; c <= 126; ++c) glyph_rows += "char " + std::to_string(c) + "\n....\n....\n....\n....\n....\n....\n";
  std::string texts;
  for (int i = 0; i < 37; ++i) texts += "line\n";
  // Ten characters are two rows of the last glyph. For the texts, the cases are 38 lines, 36
  // lines, and 37 lines of which the first is one character too long.
  const BadSource cases[] = {
      {"font4x6", glyph_rows.substr(0, glyph_rows.size() - 10)},                // last glyph cut short
      {"font4x6", "char 33\n" + glyph_rows.substr(glyph_rows.find('\n') + 1)},  // starts at the wrong code
      {"font4x6", glyph_rows + "char 127\n....\n....\n....\n....\n....\n....\n"},
      {"font4x6", "char 32\n..x.\n"},
      {"errors", texts + "line\n"},
      {"errors", texts.substr(5)},
      {"errors", std::string(81, 'a') + "\n" + texts.substr(5)},
      {"font8x8", "not a font"},
  };
  const testsupport::TempDir scratch;  // of its own: test runs may overlap
  const std::string dir = scratch.path + "/";
  for (const BadSource& c : cases) {
    SCOPED_TRACE(c.kind + (": " + c.text.substr(0, 20)));
    const std::string source = dir + "kitdata_source", output = dir + "kitdata_output";
    // The temporary stream closes at the end of this statement, so the source is complete on disk
    // before the tool runs.
    std::ofstream(source, std::ios::binary) << c.text;
    // Removes any earlier output; otherwise the check that none was written could find an old
    // file.
    std::remove(output.c_str());
    const int status =
        std::system((std::string(KITDATA_TOOL) + " " + c.kind + " " + source + " " + output + " 2>/dev/null").c_str());
    // Exit code 1 is required, so a tool that crashes or cannot be started does not count as a
    // refusal.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_FALSE(std::ifstream(output).good());
  }
  // The good sources go through.
  std::ofstream(dir + "kitdata_source", std::ios::binary) << glyph_rows;
  EXPECT_EQ(
      std::system((std::string(KITDATA_TOOL) + " font4x6 " + dir + "kitdata_source " + dir + "kitdata_output").c_str()),
      0);
  std::ofstream(dir + "kitdata_source", std::ios::binary) << texts;
  EXPECT_EQ(
      std::system((std::string(KITDATA_TOOL) + " errors " + dir + "kitdata_source " + dir + "kitdata_output").c_str()),
      0);
}

}  // namespace
