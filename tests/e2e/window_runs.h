// SPDX-License-Identifier: GPL-2.0-or-later
// What the window's end-to-end tests share: the folder a program runs in,
// a bounded poll, and the words for how a run ended.
#pragma once

#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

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

}  // namespace e2e
