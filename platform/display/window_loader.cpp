#include "platform/display/window_loader.h"

#include <dlfcn.h>
#include <unistd.h>

namespace platform {
namespace {

std::string ModulePath() {
  char exe[4096];
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return {};
  std::string dir(exe, static_cast<std::size_t>(n));
  dir.erase(dir.rfind('/') + 1);
  return dir + "../lib/gainchart/gainchart-window.so";
}

}  // namespace

const WindowModule* LoadWindowModule(std::string& error) {
  static const WindowModule* module = nullptr;
  static std::string failure;
  if (module || !failure.empty()) {
    error = failure;
    return module;
  }
  const std::string path = ModulePath();
  void* handle = path.empty() ? nullptr : ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    failure = path.empty() ? "the executable's folder is unknown" : (why ? why : path + " cannot be loaded");
    error = failure;
    return nullptr;
  }
  using EntryFn = const WindowModule* (*)();
  auto entry = reinterpret_cast<EntryFn>(::dlsym(handle, GAINCHART_WINDOW_ENTRY));
  const WindowModule* found = entry ? entry() : nullptr;
  if (!found || found->version != WindowModuleVersion) {
    failure = path + ": not a window module of this version";
    error = failure;
    return nullptr;
  }
  module = found;
  return module;
}

}  // namespace platform
