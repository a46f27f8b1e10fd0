// SPDX-License-Identifier: GPL-2.0-or-later
// Standard output caught in a string, and a run-time setting for fuzzing:
// no window, and standard input at its end so every key wait reads Enter.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/runtime/output.h"

namespace fuzzsupport {

inline std::string Captured;

inline bool CaptureWrite(platform::TextDevice& device) {
  Captured.append(device.buffer.data(), device.count);
  device.count = 0;
  return true;
}

// Output goes to Captured from now on (until the next call).
inline void CaptureOutput() {
  Captured.clear();
  platform::Output.write = CaptureWrite;
  platform::Output.flush = CaptureWrite;
  platform::Output.count = 0;
}

inline void Headless() {
  setenv("GAINCHART_DISPLAY", "headless", 1);
  unsetenv("GAINCHART_SCREENSHOT");
  const int null = open("/dev/null", O_RDONLY);
  if (null >= 0) {
    dup2(null, 0);
    close(null);
  }
}

}  // namespace fuzzsupport
