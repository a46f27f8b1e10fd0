// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/display/window_loader.h"

#include "platform/runtime/module.h"

namespace platform {

// Binds the window module's file name, entry symbol and interface version (3) into one typed
// LoadModuleOnce call.
const WindowModule* LoadWindowModule(std::string& error) {
  return LoadModuleOnce<WindowModule>("gainchart-window.so", GAINCHART_WINDOW_ENTRY, WindowModuleVersion, error);
}

}  // namespace platform
