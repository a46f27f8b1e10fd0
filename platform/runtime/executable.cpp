// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/runtime/executable.h"

#include <filesystem>
#include <system_error>

namespace platform {

std::string ExecutablePath() {
  // /proc/self/exe names the file even when the program was started
  // through a link or by a relative name.
  std::error_code ec;
  std::string path = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  return ec ? std::string() : path;
}

std::string ExecutableFolder() {
  std::string path = ExecutablePath();
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  path.erase(slash + 1);
  return path;
}

}  // namespace platform
