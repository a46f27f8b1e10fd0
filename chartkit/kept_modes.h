// SPDX-License-Identifier: GPL-2.0-or-later
// The caller's drawing modes, kept for the length of one kit operation. An
// operation that needs a mode of its own sets it through the guard; when the
// guard ends it gives back every mode it changed, and only those, so that
// callers see no change and no site can forget a field.
#pragma once
#include <cstdint>
#include <optional>

#include "chartkit/kit_state.h"
#include "chartkit/lines.h"

namespace chartkit {

class KeptModes {
 public:
  KeptModes() = default;
  KeptModes(const KeptModes&) = delete;
  KeptModes& operator=(const KeptModes&) = delete;
  ~KeptModes() {
    if (bounds_) {
      ViewRecord& view = Kit.windows.ActiveView;
      view.first_column = bounds_->first_column;
      view.last_column = bounds_->last_column;
      view.first_row = bounds_->first_row;
      view.last_row = bounds_->last_row;
      Kit.windows.ViewInPixels = false;
    }
    if (clipping_) Kit.windows.Clipping = *clipping_;
    if (pixel_mode_) Kit.windows.PixelMode = *pixel_mode_;
    if (ink_) Kit.raster.Ink = *ink_;
    // Choosing the kept style again restarts its pattern at element 0.
    if (line_style_) ChooseLineStyle(*line_style_);
  }

  void PixelMode(bool on) {
    if (!pixel_mode_) pixel_mode_ = Kit.windows.PixelMode;
    Kit.windows.PixelMode = on;
  }
  void Clipping(bool on) {
    if (!clipping_) clipping_ = Kit.windows.Clipping;
    Kit.windows.Clipping = on;
  }
  void Ink(std::uint8_t ink) {
    if (!ink_) ink_ = Kit.raster.Ink;
    Kit.raster.Ink = ink;
  }
  void LineStyle(std::int16_t style) {
    if (!line_style_) line_style_ = Kit.lines.LineStyle;
    ChooseLineStyle(style);
  }
  // The view's four bounds replaced by a rectangle of pixel columns and rows
  // (ViewInPixels raised); at the end the bounds come back and ViewInPixels
  // is lowered.
  void PixelBounds(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom) {
    ViewRecord& view = Kit.windows.ActiveView;
    if (!bounds_) bounds_ = Bounds{view.first_column, view.last_column, view.first_row, view.last_row};
    Kit.windows.ViewInPixels = true;
    view.first_column = left;
    view.last_column = right;
    view.first_row = top;
    view.last_row = bottom;
  }

 private:
  struct Bounds {
    std::int16_t first_column, last_column, first_row, last_row;
  };
  std::optional<bool> pixel_mode_;
  std::optional<bool> clipping_;
  std::optional<std::uint8_t> ink_;
  std::optional<std::int16_t> line_style_;
  std::optional<Bounds> bounds_;
};

}  // namespace chartkit
