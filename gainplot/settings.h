// SPDX-License-Identifier: GPL-2.0-or-later
// The settings of the run, read from "gbw.cfg" (format in diary_format.h).
#pragma once

#include "diary/diary_format.h"

namespace gainplot {

extern diary::PlotterSettingsRecord PlotterSettings;

// Fills PlotterSettings; every value that cannot be read is 0 and a failure
// leaves its code in PendingFileError. Always completes.
void ReadSettings();

}  // namespace gainplot
