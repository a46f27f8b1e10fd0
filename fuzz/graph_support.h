// SPDX-License-Identifier: GPL-2.0-or-later
// The graphics library without a display: the start always succeeds (or
// fails, when asked), and the screen a run leaves can be checked.
#pragma once
#include <cstdint>
#include <cstring>

#include "fuzz/check.h"
#include "platform/display/display.h"
#include "platform/graph/graph.h"
#include "platform/graph/graph_state.h"

namespace fuzzsupport {

inline platform::RenderFn Rendered = nullptr;
inline bool DisplayRefuses = false;

inline bool StubStart(int, int, platform::RenderFn render) {
  if (DisplayRefuses) return false;
  Rendered = render;
  return true;
}
inline void StubStop() { Rendered = nullptr; }

inline void UseStubDisplay() {
  const platform::GraphDisplayCalls stub{StubStart, StubStop};
  platform::UseGraphDisplayCalls(&stub);
}

inline bool AllZero(const std::uint8_t* p, std::size_t n) {
  static const std::uint8_t Zeros[sizeof platform::graph_internal::Frame] = {};
  return n <= sizeof Zeros && std::memcmp(p, Zeros, n) == 0;
}

FUZZ_NO_COVERAGE inline int Highest(const std::uint8_t* p, std::size_t n) {
  int high = 0;
  for (std::size_t i = 0; i < n; ++i) high = p[i] > high ? p[i] : high;
  return high;
}

// Whether every lit pixel of the screen lies inside the rectangle.
FUZZ_NO_COVERAGE inline bool LitOnlyIn(int x1, int y1, int x2, int y2) {
  using platform::graph_internal::Frame;
  const int w = platform::GetMaxX() + 1, h = platform::GetMaxY() + 1;
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col)
      if (Frame[row * w + col] && (col < x1 || col > x2 || row < y1 || row > y2)) return false;
  return true;
}

// The library clears only the screen of the mode it enters; what lies
// beyond is never shown. Targets clear all of it first, so CheckScreen sees
// what the run itself wrote there.
inline void ClearWholeFrame() {
  std::memset(platform::graph_internal::Frame, 0, sizeof platform::graph_internal::Frame);
}

// Nothing beyond the mode's screen is ever written, no colour is above the
// mode's highest, and (with `render`) the picture the display would get has
// the screen's size.
FUZZ_NO_COVERAGE inline void CheckScreen(bool render = false) {
  using namespace platform::graph_internal;
  const int w = platform::GetMaxX() + 1, h = platform::GetMaxY() + 1;
  FUZZ_CHECK(w >= 1 && w <= platform::graph_files::MaxWidth && h >= 1 && h <= platform::graph_files::MaxHeight);
  const std::size_t used = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  FUZZ_CHECK(AllZero(Frame + used, sizeof Frame - used));
  FUZZ_CHECK(Graph.frame.drawn || AllZero(Frame, used));  // a mode nothing was drawn on since it was entered is clear
  FUZZ_CHECK(Highest(Frame, used) <= platform::GetMaxColor());
  if (render && Rendered) {
    platform::Screen screen;
    Rendered(screen);
    FUZZ_CHECK(screen.width == w && screen.height == h && screen.pixels.View().size() == used);
  }
}

}  // namespace fuzzsupport
