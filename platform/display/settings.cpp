// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/display/settings.h"

#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

// An empty variable counts as unset, so callers test only for null. The pointer is the
// environment's own storage, not a copy: a later setenv of that name may invalidate it.
const char* Set(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

}  // namespace

bool DisplayServerNamed(const char* x_display, const char* wayland_display) {
  return (x_display && *x_display) || (wayland_display && *wayland_display);
}

DisplaySettings ReadDisplaySettings() {
  DisplaySettings settings;
  settings.display = Set("GAINCHART_DISPLAY");
  settings.server_named = DisplayServerNamed(Set("DISPLAY"), Set("WAYLAND_DISPLAY"));
  settings.screenshot = Set("GAINCHART_SCREENSHOT");
  const char* square = Set("GAINCHART_SCREENSHOT_SCALE");
  // The null test comes first because strcmp needs a string; anything but exactly "aspect" leaves
  // this false.
  settings.screenshot_square = square && std::strcmp(square, "aspect") == 0;
  settings.scale = Set("GAINCHART_SCALE");
  settings.ssh_connection = Set("SSH_CONNECTION");
  settings.ssh_tty = Set("SSH_TTY");
  return settings;
}

}  // namespace platform
