// SPDX-License-Identifier: GPL-2.0-or-later
#include "runerror.h"

#include <cstdio>
#include <cstdlib>

#include "ending.h"
#include "output.h"

namespace platform {

namespace {

int FormatLine(char (&line)[64], int code, RunErrorSite site) {
  // The mask caps the code at five digits, so the longest line is 35 characters and the returned
  // length always fits the buffer.
  return std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.\r\n", code & 0xFFFF, site.module,
                       site.operation);
}

}  // namespace

std::string RunErrorLine(int code, RunErrorSite site) {
  char line[64];
  FormatLine(line, code, site);
  return line;
}

void RunError(int code, RunErrorSite site) {
  RunCleanups();
  char line[64];
  const int size = FormatLine(line, code, site);
  WriteToStdout(std::string_view(line, static_cast<std::size_t>(size)));
  // Skips atexit handlers and static destructors, so whatever must be undone belongs in the
  // cleanups.
  std::_Exit(code);
}

}  // namespace platform
