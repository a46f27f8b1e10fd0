// SPDX-License-Identifier: GPL-2.0-or-later
// The run time's fatal error: one line on standard output,
//   "Runtime error NNN at MMMM:OOOO." CR LF
// and NNN as exit code. MMMM names the module and OOOO the operation that
// failed (see the README's table).
#pragma once
#include <cstdint>
#include <string>

namespace platform {

enum RunErrorCode : int {
  RunErrorReadFailed = 100,  // a file shorter than its record
  RunErrorHeapExhausted = 203,
  RunErrorOverflow = 205,  // real arithmetic left the Real6 range
  RunErrorRangeOverflow = 207,
};

struct RunErrorSite {
  std::uint16_t module;
  std::uint16_t operation;
};

// Where no operation of the programs' own ran out of memory: the run time's
// own (an allocation anywhere else, left uncaught).
constexpr RunErrorSite RunErrorMemorySite = {0, 0};

std::string RunErrorLine(int code, RunErrorSite site);  // with CR LF

// Puts the display back (cleanups), then writes the line and exits. It
// allocates nothing, so that it serves when memory ran out.
[[noreturn]] void RunError(int code, RunErrorSite site);

}  // namespace platform
