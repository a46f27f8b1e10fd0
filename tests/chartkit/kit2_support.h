// Fixtures of the text, bar, start and normal chart tests: the kit started
// on files in memory, pixel sets drawn from the rules a picture follows, and
// a child process for the endings.
#pragma once
#include "tests/support/support.h"
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/runtime/dosfile.h"

namespace kit2test {

using Pixel = std::pair<int, int>;  // column, row
using Pixels = std::set<Pixel>;

// A 4x6 font whose every glyph is a solid 4 by 6 block, so that a text's
// cells are exactly known.
std::vector<std::uint8_t> SolidFont();
// The data files as the build makes them.
std::vector<std::uint8_t> BuiltFile(const std::string& name);

// The current folder made of `files`, a colour adapter, no window: what
// InitGraphic needs to start in a test.
void PrepareStart(const platform::dos::MemoryFiles& files);
// InitGraphic on a colour adapter with `files` as the current folder, then
// errors made silent and the screen cleared. The raster is the visible one.
void StartKit(const platform::dos::MemoryFiles& files);
// The three data files, the font replaced by `font`.
platform::dos::MemoryFiles KitFiles(const std::vector<std::uint8_t>& font);
void StopKit();

std::uint8_t* Screen();
bool Lit(int x, int y);
Pixels LitPixels();

void AddBlock(Pixels& p, int x1, int y1, int x2, int y2);   // filled, inclusive
void AddOutline(Pixels& p, int x1, int y1, int x2, int y2);  // border only
// The cells of `length` characters of a solid font at pen (x, y), scale s.
void AddTextCells(Pixels& p, int x, int y, int s, int length);
// Hatch lines over the rectangle as their geometry gives them: line i of
// slope +-1, cut exactly at the rectangle, a staircase of two pixels a row
// with its end left out; lines 1 to count - 1. Only pixels of the raster.
void AddHatch(Pixels& p, int left, int top, int right, int bottom, int d);

// The differences, at most `limit` of each kind, for a failure message.
std::string Difference(const Pixels& expected, const Pixels& actual, int limit = 12);

using testsupport::ChildResult;
using testsupport::RunChild;

}  // namespace kit2test
