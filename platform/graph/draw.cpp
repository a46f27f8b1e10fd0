// SPDX-License-Identifier: GPL-2.0-or-later
// Lines, the current position and the viewport. A line is cut to the clip
// rectangle before any pixel is stepped, exactly: the pixels drawn are the
// ones the whole line would have there, however far away its ends lie.
#include <algorithm>
#include <cstring>

#include "platform/graph/graph.h"
#include "platform/graph/graph_state.h"

namespace platform {

using namespace graph_internal;

namespace {

struct Rect {
  std::int64_t x1, y1, x2, y2;
};

Rect ClipRect() {
  if (Graph.clip) return {Graph.viewport_left, Graph.viewport_top, Graph.viewport_right, Graph.viewport_bottom};
  return {0, 0, Graph.width - 1, Graph.height - 1};
}

// floor(num / den) for den > 0.
std::int64_t FloorDiv(__int128 num, __int128 den) {
  __int128 q = num / den;
  if ((num % den != 0) && (num < 0)) --q;
  return static_cast<std::int64_t>(q);
}

// A line along its major axis a: the minor coordinate at a, rounded to the
// nearest pixel (halves upward).
struct Stepper {
  std::int64_t a1, b1, da, db;
  std::int64_t Minor(std::int64_t a) const {
    if (da == 0) return b1;
    return b1 + FloorDiv(static_cast<__int128>(2) * (a - a1) * db + da, static_cast<__int128>(2) * da);
  }
};

// The first a in [lo, hi] for which `past` holds (past is monotone: false
// then true); hi + 1 when none.
template <typename Pred>
std::int64_t FirstWhere(std::int64_t lo, std::int64_t hi, Pred past) {
  std::int64_t end = hi + 1;
  while (lo < end) {
    const std::int64_t mid = lo + (end - lo) / 2;
    if (past(mid)) end = mid;
    else lo = mid + 1;
  }
  return end;
}

bool Inside(const Rect& r, std::int64_t x, std::int64_t y) { return x >= r.x1 && x <= r.x2 && y >= r.y1 && y <= r.y2; }

// A line with both ends inside a clip rectangle that lies on the screen:
// every pixel of it does too, so it is stepped with no cutting and no test
// a pixel, through its index in the frame. The same pixels as the general
// path (the same major axis, the same start, the same rounding): nearly
// every stroke of a letter comes here, and there are thousands.
void DrawInside(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2) {
  const std::int64_t dx = x2 > x1 ? x2 - x1 : x1 - x2, dy = y2 > y1 ? y2 - y1 : y1 - y2;
  const bool steep = dy > dx;
  // Start at the end with the smaller major coordinate, as the general path.
  if (steep ? y1 > y2 : x1 > x2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  const std::int64_t width = Graph.width;
  const std::int64_t da = steep ? dy : dx;
  const std::int64_t db = steep ? x2 - x1 : y2 - y1;
  // One step along the major axis and one along the minor axis, as moves
  // of the index.
  const std::int64_t major = steep ? width : 1, minor = steep ? 1 : width;
  const auto colour = static_cast<std::uint8_t>(Graph.colour);
  std::int64_t at = y1 * width + x1;
  // The minor coordinate stepped as in the general path below: rest is the
  // remainder of floor((2 (a - a1) db + da) / (2 da)), in [0, 2 da).
  const std::int64_t d = 2 * da, step = 2 * db;
  std::int64_t rest = da;
  for (std::int64_t left = da;; --left) {
    StorePixel(static_cast<std::size_t>(at), colour);
    if (left == 0) break;
    at += major;
    rest += step;
    if (rest >= d) {
      rest -= d;
      at += minor;
    } else if (rest < 0) {
      rest += d;
      at -= minor;
    }
  }
}

// Any line: cut to the clip rectangle r first (`on_screen`: r lies on the
// screen). Out of line, so that the call for a line inside stays small.
[[gnu::noinline]] void DrawCut(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2, const Rect& r,
                               bool on_screen) {
  const bool steep = (y2 > y1 ? y2 - y1 : y1 - y2) > (x2 > x1 ? x2 - x1 : x1 - x2);
  std::int64_t a1 = x1, b1 = y1, a2 = x2, b2 = y2;
  std::int64_t ra1 = r.x1, ra2 = r.x2, rb1 = r.y1, rb2 = r.y2;
  if (steep) {
    std::swap(a1, b1);
    std::swap(a2, b2);
    std::swap(ra1, rb1);
    std::swap(ra2, rb2);
  }
  if (a1 > a2) {
    std::swap(a1, a2);
    std::swap(b1, b2);
  }
  const Stepper line{a1, b1, a2 - a1, b2 - b1};
  std::int64_t lo = std::max(a1, ra1), hi = std::min(a2, ra2);
  if (lo > hi) return;
  // The minor coordinate is monotone along the line: cut where it enters
  // and leaves [rb1, rb2].
  if (std::min(b1, b2) >= rb1 && std::max(b1, b2) <= rb2) {
    // Both ends inside the minor range, and so is every point between.
  } else if (line.db >= 0) {
    lo = FirstWhere(lo, hi, [&](std::int64_t a) { return line.Minor(a) >= rb1; });
    hi = FirstWhere(lo, hi, [&](std::int64_t a) { return line.Minor(a) > rb2; }) - 1;
  } else {
    lo = FirstWhere(lo, hi, [&](std::int64_t a) { return line.Minor(a) <= rb2; });
    hi = FirstWhere(lo, hi, [&](std::int64_t a) { return line.Minor(a) < rb1; }) - 1;
  }
  if (lo > hi) return;
  // Minor(a) stepped along a instead of divided anew for every pixel: b is
  // floor(n / d) with n growing by 2 db a step, |2 db| <= d, so the
  // remainder needs at most one correction per step.
  if (line.da == 0) {
    if (steep) PlotPixel(line.b1, lo);
    else PlotPixel(lo, line.b1);
    return;
  }
  // A line not cut at its start begins at its own end point: no division.
  std::int64_t b = lo == a1 ? b1 : line.Minor(lo);
  // Every pixel from here on lies in the clip rectangle; one on the screen
  // (as SetViewPort makes it) lets them be stored without a test each.
  const auto colour = static_cast<std::uint8_t>(Graph.colour);
  const std::int64_t width = Graph.width;
  auto put = [&](std::int64_t x, std::int64_t y) {
    if (on_screen) StorePixel(static_cast<std::size_t>(y * width + x), colour);
    else PlotPixel(x, y);
  };
  const std::int64_t d = 2 * line.da, step = 2 * line.db;
  std::int64_t rest = line.da;  // n - (b - b1) d, in [0, d)
  if (lo != a1) {
    const __int128 n = static_cast<__int128>(2) * (lo - line.a1) * line.db + line.da;
    rest = static_cast<std::int64_t>(n - static_cast<__int128>(b - line.b1) * d);
  }
  for (std::int64_t a = lo;; ++a) {
    if (steep) put(b, a);
    else put(a, b);
    if (a == hi) break;
    rest += step;
    if (rest >= d) {
      rest -= d;
      ++b;
    } else if (rest < 0) {
      rest += d;
      --b;
    }
  }
}

}  // namespace

namespace graph_internal {

void DrawSegment(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2) {
  if (!Graph.active) return;
  const Rect r = ClipRect();
  const bool on_screen = r.x1 >= 0 && r.y1 >= 0 && r.x2 < Graph.width && r.y2 < Graph.height;
  if (on_screen && Inside(r, x1, y1) && Inside(r, x2, y2)) DrawInside(x1, y1, x2, y2);
  else DrawCut(x1, y1, x2, y2, r, on_screen);
}

}  // namespace graph_internal

void SetColor(int colour) {
  if (!Graph.active) return;
  Graph.colour = std::clamp(colour, 0, Graph.max_colour);
}

void MoveTo(int x, int y) {
  Graph.position_x = x;
  Graph.position_y = y;
}

void Line(int x1, int y1, int x2, int y2) {
  const std::int64_t left = Graph.viewport_left, top = Graph.viewport_top;
  DrawSegment(left + x1, top + y1, left + x2, top + y2);
}

void LineTo(int x, int y) {
  Line(Graph.position_x, Graph.position_y, x, y);
  MoveTo(x, y);
}

int GetPixel(int x, int y) {
  const std::int64_t ax = std::int64_t{Graph.viewport_left} + x, ay = std::int64_t{Graph.viewport_top} + y;
  if (!Graph.active || ax < 0 || ay < 0 || ax >= Graph.width || ay >= Graph.height) return 0;
  return Frame[ay * Graph.width + ax];
}

void SetViewPort(int x1, int y1, int x2, int y2, bool clip) {
  if (!Graph.active) {
    Graph.result = GrNoInitGraph;
    return;
  }
  if (x1 < 0 || y1 < 0 || x2 >= Graph.width || y2 >= Graph.height || x1 > x2 || y1 > y2) {
    Graph.result = GrError;
    return;
  }
  Graph.viewport_left = x1;
  Graph.viewport_top = y1;
  Graph.viewport_right = x2;
  Graph.viewport_bottom = y2;
  Graph.clip = clip;
  MoveTo(0, 0);
}

void ClearViewPort() {
  if (!Graph.active) return;
  const std::size_t columns = static_cast<std::size_t>(Graph.viewport_right - Graph.viewport_left + 1);
  for (int y = Graph.viewport_top; y <= Graph.viewport_bottom; ++y)
    std::memset(&Frame[y * Graph.width + Graph.viewport_left], 0, columns);
  MoveTo(0, 0);
}

}  // namespace platform
