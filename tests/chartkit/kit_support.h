// SPDX-License-Identifier: GPL-2.0-or-later
// What the chart kit's tests share: the stage a test runs the kit on (its
// folder, adapter, display and heap), installed in one step and undone by
// one reset; the kit started as a program starts it; pixel sets drawn from
// the rules a picture follows; and a child process for the endings.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "chartkit/start.h"
#include "platform/runtime/dosfile.h"
#include "platform/video/video.h"
#include "tests/support/support.h"

namespace kittest {

// What the kit runs on in a test. The display is always headless, with no
// screenshot.
struct Stage {
  platform::dos::MemoryFiles files;                                 // the current folder
  const platform::VideoHardware* adapter = &platform::HardwareCga;  // what the machine reports
  // The off-screen buffer's heap; nullptr: the real one.
  const chartkit::OffscreenAllocator* allocator = nullptr;
};
// Installs the stage; a later Install replaces it.
void Install(Stage stage);
// The installed folder, for a test that changes a file after the install.
platform::dos::MemoryFiles& Files();
// Leaves graphics mode, gives back the off-screen buffer, and undoes every
// part of the stage: the disk, the stand-in's own adapter, the heap.
void Reset();

// InitGraphic on a colour adapter with `files` as the current folder, then
// errors made silent. The raster is the visible one. Reset undoes it.
void StartKit(const platform::dos::MemoryFiles& files);
// The kit's state as the graphics start leaves it (windows, worlds, flags,
// line style; errors silent), drawing on `raster`, without entering graphics.
void KitDefaults(std::uint8_t* raster);

// The data files as the build makes them.
std::vector<std::uint8_t> BuiltFile(const std::string& name);
// The three data files, the 4x6 font replaced by `font`.
platform::dos::MemoryFiles KitFiles(const std::vector<std::uint8_t>& font);
// A 4x6 font whose every glyph is a solid 4 by 6 block, so that a text's
// cells are exactly known.
std::vector<std::uint8_t> SolidFont();
// An 8x8 font whose glyph g has row r = g ^ r, so every cell is recognisable.
std::vector<std::uint8_t> TestCellFont();

using Pixel = std::pair<int, int>;  // column, row
using Pixels = std::set<Pixel>;

std::uint8_t* Screen();  // the visible raster
bool Lit(const std::uint8_t* raster, int x, int y);
bool Lit(int x, int y);  // on the screen
Pixels LitPixels(const std::uint8_t* raster);
Pixels LitPixels();  // on the screen

void AddBlock(Pixels& p, int x1, int y1, int x2, int y2);    // filled, inclusive
void AddOutline(Pixels& p, int x1, int y1, int x2, int y2);  // border only
// The cells of `length` characters of a solid font at pen (x, y), scale s.
void AddTextCells(Pixels& p, int x, int y, int s, int length);
// Hatch lines over the rectangle as their geometry gives them: line i of
// slope +-1, cut exactly at the rectangle, a staircase of two pixels a row
// with its end left out; lines 1 to count - 1. Only pixels of the raster.
void AddHatch(Pixels& p, int left, int top, int right, int bottom, int d);

// The differences, at most `limit` of each kind, for a failure message.
std::string Difference(const Pixels& expected, const Pixels& actual, int limit = 12);

// Tests of the error texts: "Error.msg" is a file of the installed folder,
// the kit's errors neither shown nor halting.
struct ErrorFile : ::testing::Test {
  void SetUp() override;
  void TearDown() override { Reset(); }
  static void File(const std::string& text);
};

using testsupport::ChildResult;
using testsupport::RunChild;

}  // namespace kittest
