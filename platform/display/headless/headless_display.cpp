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
    DisplayInterfaceVersion, "headless", 0, 0, Open, nullptr, nullptr, nullptr, nullptr, Close, CanOpen};

}  // namespace platform
