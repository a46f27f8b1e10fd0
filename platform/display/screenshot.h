// SPDX-License-Identifier: GPL-2.0-or-later
// Screenshots: a screen as a palette-indexed PNG (1 bit a pixel for
// two-colour screens, 4 for 16 colours, 8 for 256), with its pixel aspect.
#pragma once
#include <string>

#include "platform/display/display.h"

namespace platform {

// The screen at square pixels, for GAINCHART_SCREENSHOT_SCALE=aspect: the
// pixel aspect applied by nearest neighbour (640x200 at 5:12 becomes
// 640x480), colour numbers kept, so the PNG keeps its palette and exact
// colours. Where the factor is whole every row (or column) is repeated
// equally; otherwise each gets the nearest whole count (2 or 3 rows for
// 2.4), as blending would leave the palette. `out` holds the result unless
// the screen already has square pixels or the result would be too large:
// the screen itself is returned then.
const Screen& AspectScreen(const Screen& screen, Screen& out);

// Writes the screen to `path` through a temporary file beside it that is
// renamed over it, so a reader sees the old file or the new one, never half
// of one. False with a reason in `error`; nothing is left behind then.
bool WriteScreenshot(const Screen& screen, const std::string& path, std::string& error);

}  // namespace platform
