// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/e2e/weston.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace e2e {

bool WestonInstalled(const std::string& backend) {
  if (std::system("command -v weston >/dev/null 2>&1") != 0) return false;
  for (const char* folder : {"/usr/lib/x86_64-linux-gnu/libweston-10", "/usr/lib/aarch64-linux-gnu/libweston-10",
                             "/usr/lib/libweston-10", "/usr/lib64/libweston-10"})
    if (std::filesystem::exists(std::string(folder) + "/" + backend + "-backend.so")) return true;
  return false;
}

Weston::~Weston() {
  // Zero or less means there is no child to end; kill() with such a pid would signal a whole group
  // of processes.
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // waitpid gives 0 only while weston still runs; the call that sees it ended also reaps it, so no
  // zombie stays. After 10 s of this, SIGKILL ends it.
  while (::waitpid(pid, nullptr, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::vector<std::string> Weston::ClientEnv() const {
  return {"XDG_RUNTIME_DIR=" + runtime.path, "WAYLAND_DISPLAY=" + socket, "-DISPLAY", "SDL_VIDEODRIVER=wayland"};
}

bool StartWeston(Weston& weston, const std::string& backend, const std::string& x_display, int width, int height,
                 std::string& error) {
  ::chmod(weston.runtime.path.c_str(), 0700);
  const std::string log = weston.runtime.File("weston.log");
  std::fflush(nullptr);
  weston.pid = ::fork();
  if (weston.pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    const int messages = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(null, 0);
    ::dup2(messages, 1);
    ::dup2(messages, 2);
    ::setenv("XDG_RUNTIME_DIR", weston.runtime.path.c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    // With no X display given, as for the headless backend, weston must not inherit the one the
    // tests run under.
    if (x_display.empty()) ::unsetenv("DISPLAY");
    else ::setenv("DISPLAY", x_display.c_str(), 1);
    const std::string backend_arg = "--backend=" + backend + "-backend.so";
    const std::string socket_arg = "--socket=" + weston.socket;
    const std::string width_arg = "--width=" + std::to_string(width), height_arg = "--height=" + std::to_string(height);
    ::execlp("weston", "weston", backend_arg.c_str(), "--use-pixman", socket_arg.c_str(), width_arg.c_str(),
             height_arg.c_str(), "--idle-time=0", nullptr);
    // Reached only when execlp fails. _exit skips the exit handlers copied from the test process,
    // and the parent's waitpid below notices the end without waiting out the 60 s.
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!std::filesystem::exists(weston.runtime.File(weston.socket + ".lock")) ||
         !std::filesystem::exists(weston.runtime.File(weston.socket))) {
    // The pid is tested first: after a failed fork it is -1, which waitpid would take as any child
    // of the test.
    if (weston.pid <= 0 || ::waitpid(weston.pid, nullptr, WNOHANG) != 0 ||
        std::chrono::steady_clock::now() >= deadline) {
      weston.pid = -1;
      error = "weston did not start: " + testsupport::ReadFile(log);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace e2e
