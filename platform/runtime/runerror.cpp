// SPDX-License-Identifier: GPL-2.0-or-later
#include "runerror.h"

#include <cstdio>
#include <cstdlib>

#include "ending.h"
#include "output.h"

namespace platform {

// Builds the fatal error's text, the code cut to its low 16 bits: -1 prints as 65535.
std::string RunErrorLine(int code, RunErrorSite site) {
  char line[64];
  std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.\r\n", code & 0xFFFF, site.module, site.operation);
  return line;
}

// std::_Exit skips atexit handlers and static destructors, so the cleanups have to be run by hand
// first.
void RunError(int code, RunErrorSite site) {
  RunCleanups();
  WriteToStdout(RunErrorLine(code, site));
  std::_Exit(code);
}

}  // namespace platform
