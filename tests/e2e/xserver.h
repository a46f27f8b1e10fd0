// SPDX-License-Identifier: GPL-2.0-or-later
// A virtual X server (Xvfb) of a test's own, and xdotool run against it, for
// the end-to-end tests of the real window. Every wait here is for a
// condition, bounded generously: a loaded machine or a sanitizer build is
// slow, never wrong.
#pragma once
#include <gtest/gtest.h>
#include <sys/types.h>

#include <string>

#include "tests/support/support.h"

namespace e2e {

// Whether Xvfb and xdotool are installed (the window tests skip otherwise).
bool XServerInstalled();

struct XServer {
  XServer() = default;
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  ~XServer();  // ends the server
  pid_t pid = -1;
  std::string display;         // ":N", the number the server chose itself
  testsupport::TempDir files;  // the server's messages, xdotool's output
};

// Starts Xvfb with a screen such as "1280x1024x24" on a display number no
// other server holds; false with the reason (and Xvfb's messages) otherwise.
bool StartXServer(XServer& server, const std::string& screen, std::string& error);

// Ends the server with `signal` (as a crash or a logout would) and reaps it;
// SIGKILL follows if it outlives a generous grace period.
void StopXServer(XServer& server, int signal);

// Whether the server still runs, and its messages: for failure reports.
std::string XServerReport(XServer& server);

// Runs `xdotool ARGS` against the server; its exit code, and what it wrote
// in *output (both streams).
int Xdotool(XServer& server, const std::string& args, std::string* output = nullptr);

// Waits until a top-level window titled exactly `title` is mapped (its id in
// *id) and, with `focus`, holds the keyboard focus, so that keys typed
// after it reach that window. False with the reason if that does not come.
bool WaitForWindow(XServer& server, const std::string& title, bool focus, std::string& error,
                   std::string* id = nullptr);

// A fixture with a virtual X server of the test's own (1280x1024, 24 bits);
// its tests skip where Xvfb or xdotool is not installed.
class WithXServer : public testing::Test {
 protected:
  void SetUp() override {
    if (!XServerInstalled()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
    std::string error;
    ASSERT_TRUE(StartXServer(server_, "1280x1024x24", error)) << error;
    display_ = server_.display;
  }
  XServer server_;
  std::string display_;
};

}  // namespace e2e
