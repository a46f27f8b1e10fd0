// SPDX-License-Identifier: GPL-2.0-or-later
// Finds and loads the sixel module, once, beside the executable:
// <dir of the executable>/../lib/gainchart/gainchart-sixel.so, the only
// code that links libsixel.
#pragma once
#include <string>

#include "platform/terminal/sixel_module.h"

namespace platform {

// The module, or null with a reason in `error`.
const SixelModule* LoadSixelModule(std::string& error);

}  // namespace platform
