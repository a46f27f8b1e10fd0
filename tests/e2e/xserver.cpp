// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/e2e/xserver.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto StartLimit = std::chrono::seconds(60);   // Xvfb builds its keymap at start
constexpr auto WindowLimit = std::chrono::seconds(60);  // a sanitizer build on a loaded machine
constexpr int XdotoolLimitSeconds = 30;                 // one xdotool call, however it hangs

int MsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// Whether the server still runs; reaps it once it has ended, so that its pid
// is never signalled after it may have been reused.
bool Alive(XServer& server, int* status = nullptr) {
  if (server.pid <= 0) return false;
  int s = 0;
  if (::waitpid(server.pid, &s, WNOHANG) != server.pid) return true;
  server.pid = -1;
  if (status) *status = s;
  return false;
}

// The display number Xvfb writes to the pipe: digits, then a line feed, in
// two writes. The pipe stays open until the line feed is in: a server that
// finds it closed ends at once ("Cannot write display number"), and its
// number goes to the next server that starts.
std::string ReadDisplayNumber(int fd) {
  const auto deadline = Clock::now() + StartLimit;
  std::string got;
  while (got.find('\n') == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, MsLeft(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return "";
    char buffer[32];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return "";  // the server ended first
    got.append(buffer, static_cast<std::size_t>(n));
  }
  const std::string number = FirstLine(got);
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return "";
  return number;
}

}  // namespace

bool XServerInstalled() {
  return std::system("command -v Xvfb >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1") == 0;
}

XServer::~XServer() { StopXServer(*this, SIGTERM); }

void StopXServer(XServer& server, int signal) {
  if (!Alive(server)) return;
  ::kill(server.pid, signal);
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Alive(server) && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (Alive(server)) {
    ::kill(server.pid, SIGKILL);
    ::waitpid(server.pid, nullptr, 0);
    server.pid = -1;
  }
}

bool StartXServer(XServer& server, const std::string& screen, std::string& error) {
  int ready[2];
  if (::pipe(ready) != 0) {
    error = "no pipe for Xvfb";
    return false;
  }
  const std::string log = server.files.File("xvfb.log");
  std::fflush(nullptr);
  server.pid = ::fork();
  if (server.pid == 0) {
    ::close(ready[0]);
    const int null = ::open("/dev/null", O_RDWR);
    const int messages = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(messages >= 0 ? messages : null, 2);
    const std::string fd = std::to_string(ready[1]);
    // -displayfd: the first free number, so parallel tests never share one.
    // -noreset: no server reset (and keymap rebuild) whenever a run ends.
    ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-noreset",
             nullptr);
    _exit(127);
  }
  ::close(ready[1]);
  const std::string number = server.pid > 0 ? ReadDisplayNumber(ready[0]) : "";
  ::close(ready[0]);
  if (number.empty()) {
    error = "Xvfb did not start: " + XServerReport(server);
    return false;
  }
  server.display = ":" + number;
  return true;
}

std::string XServerReport(XServer& server) {
  int status = 0;
  std::string state;
  if (Alive(server, &status)) state = "Xvfb " + server.display + " runs";
  else state = "Xvfb " + server.display + " has ended (wait status " + std::to_string(status) + ")";
  return state + "; its messages: " + testsupport::ReadFile(server.files.File("xvfb.log"));
}

int Xdotool(XServer& server, const std::string& args, std::string* output) {
  const std::string out = server.files.File("xdotool.out");
  const std::string command = "DISPLAY=" + server.display + " timeout " + std::to_string(XdotoolLimitSeconds) +
                              " xdotool " + args + " >" + out + " 2>&1";
  const int status = std::system(command.c_str());
  if (output) *output = testsupport::ReadFile(out);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool WaitForWindow(XServer& server, const std::string& title, bool focus, std::string& error, std::string* id) {
  const auto deadline = Clock::now() + WindowLimit;
  std::string last;  // what xdotool said last, for the report
  for (;;) {
    std::string found;
    if (Xdotool(server, "search --onlyvisible --name '^" + title + "$'", &found) == 0 && !found.empty()) {
      const std::string window = FirstLine(found);
      if (id) *id = window;
      if (!focus) return true;
      // windowfocus --sync gives up after a while and still says it did it:
      // the focus is asked of the server itself.
      std::string focused;
      Xdotool(server, "windowfocus --sync " + window, &last);
      if (Xdotool(server, "getwindowfocus", &focused) == 0 && FirstLine(focused) == window) return true;
      last += focused;
    } else {
      last = found;
    }
    if (!Alive(server) || Clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  error = "no " + std::string(focus ? "focused" : "mapped") + " window \"" + title + "\"; xdotool: " + last + "; " +
          XServerReport(server);
  return false;
}

}  // namespace e2e
