// SPDX-License-Identifier: GPL-2.0-or-later
#include "gainplot/settings.h"

#include "platform/runtime/dosfile.h"

namespace gainplot {

using platform::dos::PendingFileError;

diary::PlotterSettingsRecord PlotterSettings{};

void ReadSettings() {
  // The code already pending goes into the reading, and the one it ends with replaces it, together
  // with all the settings.
  const diary::SettingsReading reading = diary::ReadSettingsFile("gbw.cfg", PendingFileError);
  PlotterSettings = reading.values;
  PendingFileError = reading.pending;
}

}  // namespace gainplot
