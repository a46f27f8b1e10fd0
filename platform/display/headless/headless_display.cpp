// SPDX-License-Identifier: GPL-2.0-or-later
// The headless display: nothing is shown and keys come from standard input.
// A run still gets its screenshots, which the display layer writes.
#include "platform/display/display_interface.h"

namespace platform {
namespace {

DisplayOpening Open(const Screen&, bool) { return DisplayOpened; }
void Close() {}
bool CanOpen() { return true; }

}  // namespace

const DisplayInterface HeadlessDisplay = {
    .version = DisplayInterfaceVersion,
    .name = "headless",
    .can = 0,
    .present_interval_ms = 0,
    .open = Open,
    .close = Close,
    .can_open = CanOpen,
};

}  // namespace platform
