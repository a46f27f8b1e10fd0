// SPDX-License-Identifier: GPL-2.0-or-later
// How the terminal makes a picture of colour numbers smaller without losing
// a stroke. A terminal has few colour registers and no filtering of its own,
// so the window's averaging would blend a thin line into the background and
// nearest neighbour would drop whole rows and columns of it (a 3 read as a
// 2, a 24 as "2-1"). The rule, each axis on its own: where the picture is
// at least as large as the frame along an axis, a picture pixel takes the
// frame pixel under its centre; where it is smaller, it covers the frame
// pixels its span touches, [floor(i * from / to), ceil((i + 1) * from / to)).
// A picture pixel then takes the frame's background (its most frequent
// colour) when every frame pixel it covers has it, and otherwise the ink:
// the colour other than the background that covers most of those pixels
// (a tie goes to the one met first, row by row). Every pixel of ink in the
// frame so reaches the picture; strokes may thicken or touch, never vanish.
#pragma once
#include <cstdint>
#include <vector>

namespace display_scale {

// The frame's background: its most frequent colour (a tie goes to the one
// met first, row by row).
std::uint8_t Background(const std::uint8_t* frame, int width, int height);

// The picture (to_w x to_h colour numbers, row-major) of a frame of width x
// height colour numbers, by the rule above. `spans` is scratch space, kept
// by the caller so that a redraw allocates nothing after the first.
void KeepStrokes(const std::uint8_t* frame, int width, int height, std::uint8_t* picture, int to_w, int to_h,
                 std::vector<int>& spans);

}  // namespace display_scale
