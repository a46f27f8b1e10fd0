// SPDX-License-Identifier: GPL-2.0-or-later
// What the window's end-to-end tests share: the folder a program runs in,
// a bounded poll, the words for how a run ended, the environment of a run
// in a window, the wait for its window, and its wake-ups.
#pragma once

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/display_x11.h"
#include "tests/support/support.h"

namespace e2e {

// A folder both programs run in: the sample term and every data file.
inline void LayOut(const testsupport::TempDir& dir) {
  dir.CopySample("gbw.cfg");
  dir.CopySample("evday.dat");
  for (const auto& entry : std::filesystem::directory_iterator(testsupport::ShareDir()))
    dir.CopyShare(entry.path().filename().string());
}

// Polls `ready` every 10 ms for up to `seconds`.
template <typename Ready>
bool Within(double seconds, Ready ready) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

inline bool Exited(int status, int code) { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

inline std::string Describe(int status) {
  if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return "wait status " + std::to_string(status);
}

// A run's environment with the window's own scaling and no leak report:
// SDL and X keep memory to the end of the process; that is no leak of ours.
inline std::vector<std::string> QuietEnv(std::vector<std::string> env) {
  env.insert(env.end(), {"-GAINCHART_SCALE", "ASAN_OPTIONS=detect_leaks=0"});
  return env;
}

// The same for a run in a window on the X server `display`; `more` comes
// last, so it may set the scaling again.
inline std::vector<std::string> WindowEnv(const std::string& display, std::vector<std::string> more = {}) {
  std::vector<std::string> env = QuietEnv({"DISPLAY=" + display, "-WAYLAND_DISPLAY", "GAINCHART_DISPLAY=window"});
  env.insert(env.end(), more.begin(), more.end());
  return env;
}

// Waits for the program's window to be mapped; 0 if it is not within a
// minute (a sanitizer build on a loaded machine) or the program ended.
inline Window WaitForWindowOf(Display* x, testsupport::Background& run) {
  Window w = 0;
  Within(60, [&] { return (w = FindWindowOfProcess(x, run.pid)) != 0 || run.Ended(); });
  return w;
}

// Context switches of all the process's threads: every wake-up is one.
inline long WakeUps(pid_t pid) {
  long total = 0;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks)) {
    const std::string status = testsupport::ReadFile(task.path().string() + "/status");
    for (const char* key : {"voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:"}) {
      const auto at = status.find(key);
      if (at != std::string::npos) total += std::strtol(status.c_str() + at + std::strlen(key), nullptr, 10);
    }
  }
  return total;
}

}  // namespace e2e
