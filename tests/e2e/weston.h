// SPDX-License-Identifier: GPL-2.0-or-later
// A Wayland compositor (weston) of a test's own: its x11 backend nested in
// a virtual X server, or its headless backend, on a socket in a runtime
// folder of the test's own, so parallel tests never meet.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/support.h"

namespace e2e {

// Whether weston and the backend named ("x11", "headless") are installed.
bool WestonInstalled(const std::string& backend);

struct Weston {
  Weston() = default;
  Weston(const Weston&) = delete;
  Weston& operator=(const Weston&) = delete;
  ~Weston();  // ends the compositor
  pid_t pid = -1;
  testsupport::TempDir runtime;  // XDG_RUNTIME_DIR: the socket, and weston.log
  std::string socket = "wayland-gainchart-test";
  // What a client of this compositor is given: the runtime folder and the
  // socket, no X display, SDL on Wayland.
  std::vector<std::string> ClientEnv() const;
};

// Starts weston with `backend` ("x11": nested in the X server `x_display`,
// an output of width x height; "headless") and waits for its socket.
bool StartWeston(Weston& weston, const std::string& backend, const std::string& x_display, int width, int height,
                 std::string& error);

}  // namespace e2e
