// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/runtime/module.h"

#include <dlfcn.h>

#include <string_view>

#include "platform/runtime/executable.h"

namespace platform {

// Joins onto a folder that already ends in "/": from /opt/x/bin/ the result is
// /opt/x/bin/../lib/gainchart/ plus `file`. Empty when the folder is unknown, which
// LoadModuleEntry reports as its own error.
std::string ModulePath(const char* file) {
  const std::string folder = ExecutableFolder();
  if (folder.empty()) return {};
  return folder + "../lib/gainchart/" + file;
}

const void* LoadModuleEntry(const char* file, const char* entry_name, std::string& error) {
  const std::string path = ModulePath(file);
  // RTLD_NOW makes an unresolved symbol fail here, with a message, not at a later call. The handle
  // is never closed, so a pointer into the module stays valid.
  void* handle = path.empty() ? nullptr : ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    // The file looked for and why it failed; dlerror names it only sometimes.
    if (path.empty()) error = "the executable's folder is unknown";
    else if (why && std::string_view(why).starts_with(path)) error = why;
    else error = path + ": " + (why ? why : "cannot be loaded");
    return nullptr;
  }
  using EntryFn = const void* (*)();
  auto entry = reinterpret_cast<EntryFn>(::dlsym(handle, entry_name));
  // A missing entry and one that returns null end alike, in the error below.
  const void* found = entry ? entry() : nullptr;
  if (!found) error = path + ": not a module of this program";
  return found;
}

}  // namespace platform
