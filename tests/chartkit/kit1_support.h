// Shared fixtures of the raster, error, window and line tests.
#pragma once
#include <gtest/gtest.h>

#include "tests/support/support.h"
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "chartkit/errors.h"
#include "chartkit/raster.h"
#include "platform/runtime/dosfile.h"

namespace kittest {

// The kit's state as the graphics start leaves it (windows, worlds, flags,
// line style, errors silent), drawing on `raster`, without entering graphics.
void KitDefaults(std::uint8_t* raster);

// Every lit pixel of a raster, as (x, y) pairs in row-major order.
std::vector<std::pair<int, int>> LitPixels(const std::uint8_t* raster);
bool Lit(const std::uint8_t* raster, int x, int y);

// An 8x8 font whose glyph g has row r = g ^ r, so every cell is recognisable.
std::vector<std::uint8_t> TestCellFont();

// Tests of the error texts: "Error.msg" is an in-memory file, the kit's
// errors neither shown nor halting.
struct ErrorFile : ::testing::Test {
  platform::dos::MemoryFiles files;
  void SetUp() override {
    platform::dos::UseMemoryFiles(&files);
    chartkit::Kit.errors.ErrorMessages = false;
    chartkit::Kit.errors.ErrorHalt = false;
  }
  void TearDown() override { platform::dos::UseMemoryFiles(nullptr); }
  void File(const std::string& text) { files["Error.msg"].assign(text.begin(), text.end()); }
};

using testsupport::ChildResult;
using testsupport::RunChild;

}  // namespace kittest
