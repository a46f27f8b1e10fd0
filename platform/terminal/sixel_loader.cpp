// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal/sixel_loader.h"

#include "platform/runtime/module.h"

namespace platform {

const SixelModule* LoadSixelModule(std::string& error) {
  // The struct crosses a binary boundary: the version passed here has to change whenever
  // SixelModule's layout does.
  return LoadModuleOnce<SixelModule>("gainchart-sixel.so", GAINCHART_SIXEL_ENTRY, SixelModuleVersion, error);
}

}  // namespace platform
