// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/runtime/executable.h"

#include <unistd.h>

namespace platform {

std::string ExecutablePath() {
  // /proc/self/exe names the file even when the program was started
  // through a link or by a relative name. readlink(2) itself rather than
  // std::filesystem: that one brings the streams and locales of the C++
  // run time into every program, and a headless run pays for relocating
  // them at each start.
  std::string path(256, '\0');
  while (path.size() <= 65536) {  // the kernel's names are far shorter
    const ssize_t got = readlink("/proc/self/exe", path.data(), path.size());
    if (got < 0) return {};
    if (static_cast<std::size_t>(got) < path.size()) {
      path.resize(static_cast<std::size_t>(got));
      return path;
    }
    path.resize(path.size() * 2);  // cut short: the name may be longer
  }
  return {};
}

std::string ExecutableFolder() {
  std::string path = ExecutablePath();
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  path.erase(slash + 1);
  return path;
}

}  // namespace platform
