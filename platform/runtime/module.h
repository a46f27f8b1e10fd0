// SPDX-License-Identifier: GPL-2.0-or-later
// Loading a module of this program (a shared library kept apart so that a
// run that does not need it maps none of its libraries), once, from
// <dir of the executable>/../lib/gainchart/, in the build tree and in an
// installed tree alike.
#pragma once
#include <string>

namespace platform {

// The path a module file is looked for at ("" when the executable's folder
// is unknown).
std::string ModulePath(const char* file);

// What the module's entry function returns, or null with a reason in
// `error` (the file looked for and why it failed).
const void* LoadModuleEntry(const char* file, const char* entry_name, std::string& error);

// The module's interface (a struct whose first field is its `version`),
// loaded once; a failure is remembered too, so it is told the same way
// however often it is asked.
template <typename Module>
const Module* LoadModuleOnce(const char* file, const char* entry_name, int version, std::string& error) {
  static const Module* module = nullptr;
  static std::string failure;
  if (!module && failure.empty()) {
    const auto* found = static_cast<const Module*>(LoadModuleEntry(file, entry_name, failure));
    if (found && found->version != version) failure = ModulePath(file) + ": not a module of this version";
    else if (found) module = found;
  }
  error = failure;
  return module;
}

}  // namespace platform
