// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/display/module_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <string_view>

#include "platform/runtime/executable.h"

namespace platform {
namespace {

// Opens a shared library found relative to the executable, calls its entry function and hands back
// the module that returns, keeping the outcome for later calls. The public loaders name the file,
// entry and version; LoadOnce holds the result and LoadEntry does the dynamic linking. The path is
// joined without a separator, so the folder must end in a slash, and an empty path stands for an
// unknown folder.
std::string ModulePath(const char* file) {
  const std::string folder = ExecutableFolder();
  if (folder.empty()) return {};
  return folder + "../lib/gainchart/" + file;
}

// What the module's entry returns, or null with a reason in `error`.
const void* LoadEntry(const char* file, const char* entry_name, std::string& error) {
  const std::string path = ModulePath(file);
  // RTLD_NOW makes an unresolved symbol fail here, with a reason, rather than at a later call. The
  // handle is not closed, so the module stays mapped.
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
  const void* found = entry ? entry() : nullptr;
  if (!found) error = path + ": not a module of this program";
  return found;
}

// Loads once; a failure is remembered too.
template <typename Module>
const Module* LoadOnce(const char* file, const char* entry_name, int version, std::string& error) {
  // One pair of statics per Module type: two modules sharing a type would share one outcome.
  static const Module* module = nullptr;
  static std::string failure;
  if (!module && failure.empty()) {
    const auto* found = static_cast<const Module*>(LoadEntry(file, entry_name, failure));
    if (found && found->version != version) failure = ModulePath(file) + ": not a module of this version";
    else if (found) module = found;
  }
  // Set on every call, so a success also clears old text.
  error = failure;
  return module;
}

}  // namespace

const WindowModule* LoadWindowModule(std::string& error) {
  return LoadOnce<WindowModule>("gainchart-window.so", GAINCHART_WINDOW_ENTRY, WindowModuleVersion, error);
}

const SixelModule* LoadSixelModule(std::string& error) {
  return LoadOnce<SixelModule>("gainchart-sixel.so", GAINCHART_SIXEL_ENTRY, SixelModuleVersion, error);
}

}  // namespace platform
