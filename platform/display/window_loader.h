// SPDX-License-Identifier: GPL-2.0-or-later
// Finds and loads the window module, once, beside the executable:
// <dir of the executable>/../lib/gainchart/gainchart-window.so.
#pragma once
#include <string>

#include "platform/display/window/window_module.h"

namespace platform {

// The module, or null with a reason in `error`.
const WindowModule* LoadWindowModule(std::string& error);

}  // namespace platform
