// SPDX-License-Identifier: GPL-2.0-or-later
// Starting the chart kit in a benchmark as normchart starts it: headless, no
// screenshot, in a folder with the kit's data files.
#pragma once

namespace benchsupport {

// Sets GAINCHART_DISPLAY=headless and drops GAINCHART_SCREENSHOT, so that
// graphics starts without a window and no key wait writes a file.
void UseHeadlessDisplay();
// The kit started with every default (InitGraphic) and errors made silent.
void StartKit();
// Gives back what StartKit took: the off-screen buffer, graphics mode.
void EndKit();

}  // namespace benchsupport
