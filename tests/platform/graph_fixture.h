// SPDX-License-Identifier: GPL-2.0-or-later
// Graphics tests: the built driver and font files in memory, a display that
// records what it was asked for, and a frame read back through GetPixel.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/graph/graph.h"
#include "platform/runtime/dosfile.h"
#include "tests/support/support.h"

namespace graphtest {

// `refuse` is set by a test before it starts graphics; the other fields are written by the two
// recording functions below.
struct DisplayLog {
  int starts = 0;
  int width = 0, height = 0;
  platform::RenderFn render = nullptr;
  bool refuse = false;
  bool shown = false;
};
// Shared by the tests of a program, so SetUp replaces it with a fresh one.
inline DisplayLog Display;

// A refused start returns before anything is recorded, so `starts` counts successes only. `render`
// is kept so that a test can call it and look at the picture a display would get.
inline bool RecordingStart(int width, int height, platform::RenderFn render) {
  if (Display.refuse) return false;
  ++Display.starts;
  Display.width = width;
  Display.height = height;
  Display.render = render;
  Display.shown = true;
  return true;
}
inline void RecordingStop() { Display.shown = false; }

inline std::vector<std::uint8_t> ShareFile(const std::string& name) {
  const std::string bytes = testsupport::ReadFile(std::string(GAINCHART_SHARE_DIR) + "/" + name);
  return {bytes.begin(), bytes.end()};
}

class GraphFixture : public testing::Test {
 protected:
  // UseMemoryFiles is given this map's address, so tests replace, damage or erase entries in place
  // before they start a driver.
  platform::dos::MemoryFiles files;

  void SetUp() override {
    for (const char* name :
         {"CGA.BGI", "EGAVGA.BGI", "IBM8514.BGI", "HERC.BGI", "ATT.BGI", "PC3270.BGI", "SANS.CHR", "GOTH.CHR"})
      files[name] = ShareFile(name);
    platform::dos::UseMemoryFiles(&files);
    platform::dos::PendingFileError = 0;
    Display = DisplayLog{};
    const platform::GraphDisplayCalls recording{RecordingStart, RecordingStop};
    platform::UseGraphDisplayCalls(&recording);
  }
  void TearDown() override {
    // Comes first, while the recording calls and the files are still installed.
    platform::CloseGraph();
    platform::UseGraphDisplayCalls(nullptr);
    platform::dos::UseMemoryFiles(nullptr);
    platform::dos::PendingFileError = 0;
  }

  // Starts `driver` in its highest mode, as gainplot does.
  void Start(int driver) {
    std::int16_t d = static_cast<std::int16_t>(driver), m = 0;
    platform::InitGraph(d, m, "");
    ASSERT_EQ(platform::GraphResult(), platform::GrOk);
    platform::SetGraphMode(platform::GetMaxMode());
  }

  // Lit pixels (colour `colour`, or any nonzero when -1) inside a box.
  struct Box {
    int x1, y1, x2, y2;
    int count = 0;
  };
  static Box LitIn(int x1, int y1, int x2, int y2, int colour = -1) {
    // Limits that any found pixel replaces; when nothing is lit they stay, with x1 > x2 and a
    // count of 0.
    Box found{1 << 30, 1 << 30, -1, -1};
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) {
        // GetPixel counts from the viewport's corner, so tests that set a viewport go back to the
        // whole screen before they measure in screen coordinates.
        const int p = platform::GetPixel(x, y);
        if (colour < 0 ? p == 0 : p != colour) continue;
        found.x1 = std::min(found.x1, x);
        found.y1 = std::min(found.y1, y);
        found.x2 = std::max(found.x2, x);
        found.y2 = std::max(found.y2, y);
        ++found.count;
      }
    return found;
  }
  static int LitCount() { return LitIn(0, 0, platform::GetMaxX(), platform::GetMaxY()).count; }
};

}  // namespace graphtest
