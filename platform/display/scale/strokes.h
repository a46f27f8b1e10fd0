// SPDX-License-Identifier: GPL-2.0-or-later
// How the terminal makes a picture of colour numbers smaller without losing
// a stroke. A terminal has few colour registers and no filtering of its own,
// so the window's averaging would blend a thin line into the background and
// nearest neighbour would drop whole rows and columns of it (a 3 read as a
// 2, a 24 as "2-1"). The rule, each axis on its own: where the picture is
// at least as large as the frame along an axis, a picture pixel takes the
// frame pixel under its centre; where it is smaller, the frame's pixels are
// shared out, each to exactly one picture pixel, floor(s * to / from), so a
// picture pixel covers one or a few whole frame pixels. A picture pixel then
// takes its background when every frame pixel it covers has it, and
// otherwise the ink: the colour other than the background that covers most
// of those pixels. The background is local: the most frequent colour of the
// frame pixels under the picture pixels around it (LocalReach each way), so that
// dark text on a light bar keeps its strokes as light text on a dark
// ground does (ties go to the colour met first, row by row). Every pixel of
// ink so reaches the picture; a stroke never vanishes, and a gap between
// two strokes closes only where both fall to the same picture pixel
// (sharing the pixels out rather than letting spans overlap keeps most
// gaps, so digits stay legible at 0.6 of their size).
#pragma once
#include <cstdint>
#include <vector>

namespace display_scale {

// How far around a picture pixel its background is looked for, in picture
// pixels each way: wide enough that a digit's own strokes never outnumber
// the ground around it, narrow enough that text inside a bar sees the bar.
constexpr int LocalReach = 3;

// The picture (to_w x to_h colour numbers, row-major) of a frame of width x
// height colour numbers, by the rule above. `spans` is scratch space, kept
// by the caller so that a redraw allocates nothing after the first.
void KeepStrokes(const std::uint8_t* frame, int width, int height, std::uint8_t* picture, int to_w, int to_h,
                 std::vector<int>& spans);

}  // namespace display_scale
