// SPDX-License-Identifier: GPL-2.0-or-later
// Checks inside fuzz targets: a broken promise aborts with the condition,
// so libFuzzer keeps the input as a crash.
#pragma once
#include <cstdio>
#include <cstdlib>

// For the targets' own whole-screen scans, which read only inside known
// buffers: they are checks, not code under test, and tracing or guarding
// every pixel would cost most of each run.
#define FUZZ_NO_COVERAGE __attribute__((no_sanitize("address", "undefined", "coverage"), noinline))

#define FUZZ_CHECK(cond)                                                            \
  do {                                                                              \
    if (!(cond)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                 \
    }                                                                               \
  } while (0)
