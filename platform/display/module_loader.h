// SPDX-License-Identifier: GPL-2.0-or-later
// Finds and loads the display's modules, once each, beside the executable:
// <dir of the executable>/../lib/gainchart/gainchart-window.so (the window)
// and gainchart-sixel.so (the terminal's sixel graphics).
#pragma once
#include <string>

#include "platform/display/terminal/sixel_module.h"
#include "platform/display/window/window_module.h"

namespace platform {

// The module, or null with a reason in `error`.
const WindowModule* LoadWindowModule(std::string& error);
const SixelModule* LoadSixelModule(std::string& error);

}  // namespace platform
