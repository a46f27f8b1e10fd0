// SPDX-License-Identifier: GPL-2.0-or-later
// How a display fits a frame into its area (the window's drawable, the
// terminal's picture, a screenshot at square pixels): where the picture
// goes and how each of its pixels is made from the frame's. Standard
// library only, so that it is tested without a window.
//
// sharp (the default): the picture keeps the screen's shape (its pixel
// aspect applied) and fills as much of the area as it can. Each axis on its
// own: a whole factor copies pixels (nearest neighbour); any other factor
// makes each picture pixel the average of the frame pixels it covers, each
// by the part it covers. Above 1 only the picture pixel at an edge between
// two frame pixels is blended and every frame pixel is exactly to / from
// picture pixels thick in all (to within 1/16384: one-pixel lines are all
// equally thick); below 1 no line of the frame disappears.
// nearest: the same picture by nearest neighbour alone (uneven rows where
// the factor is not whole).
// integer: whole factors kx, ky for the two axes, within the area, chosen
// so that the picture is nearest the screen's shape (compared as a ratio;
// of two as near, the larger), with black borders: 640x480 keeps 4:3
// exactly; 640x200 at 5:12 is 1280x800 in 1280x960 (no whole factors give
// 4:3 below 3200x2400) and 1280x1000 in 1920x1080. Where the frame does not
// fit at 1x, as sharp.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace display_scale {

enum ScaleMode { ScaleSharp = 0, ScaleNearest = 1, ScaleInteger = 2 };

// GAINCHART_SCALE's value; anything else (or null) is sharp.
ScaleMode ParseScaleMode(const char* value);

// The screen's size on a monitor of square pixels: width x height with the
// pixel aspect aspect_x : aspect_y applied to one side (640x200 at 5:12 is
// 640x480).
void ShapeOf(int width, int height, int aspect_x, int aspect_y, int& shape_w, int& shape_h);

struct Placement {
  int x = 0, y = 0, width = 0, height = 0;  // the picture within the area
};

// Where a frame of width x height (shape shape_w x shape_h) goes in an area
// of area_w x area_h; centred, at least 1x1.
Placement Place(int width, int height, int shape_w, int shape_h, int area_w, int area_h, ScaleMode mode);

// One picture pixel along an axis as a weighted sum of frame pixels.
struct Tap {
  int source;
  int weight;  // out of WeightOne
};
constexpr int WeightOne = 1 << 14;

// The taps of each of `to` picture pixels from `from` frame pixels: taps
// [first[i], first[i+1]) belong to picture pixel i; weights sum to WeightOne.
struct AxisTaps {
  std::vector<int> first;
  std::vector<Tap> taps;
};
void AxisWeights(int from, int to, ScaleMode mode, AxisTaps& out);

// The picture (0xRRGGBB, to_w x to_h, row-major, rows `stride` pixels
// apart: 0 is to_w) of a frame of 0xRRGGBB pixels. `rows` is scratch
// space, kept by the caller so that a redraw allocates nothing.
void ScalePicture(const std::uint32_t* frame, int width, int height, std::uint32_t* picture, int to_w, int to_h,
                  ScaleMode mode, std::vector<std::uint32_t>& rows, std::ptrdiff_t stride = 0);

}  // namespace display_scale
