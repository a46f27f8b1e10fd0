// SPDX-License-Identifier: GPL-2.0-or-later
// gainchart-idle-wakeups [SECONDS [DEMO]]: how often a program that waits for a key
// wakes up while nothing happens. The display demo in its key-test loop
// (--poll: `while not KeyPressed`, as both programs wait) on a
// pseudo-terminal of its own, headless and in the terminal display (the
// pseudo-terminal says it draws sixel), left alone for SECONDS (10) once its
// picture is out; its voluntary context switches over that time, from
// /proc/PID/status, per second. DEMO: another build's demo, to compare.
// Asserts nothing.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

namespace {

long Switches(pid_t pid, const char* field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  return -1;
}

// Runs the demo until it has drawn and waits, then counts; -1 if it never got there.
double WakeupsPerSecond(const char* demo, bool terminal, int seconds) {
  int master = -1, slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return -1;
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    ::dup2(slave, 0);
    ::dup2(slave, 1);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("GAINCHART_SCREENSHOT");
    if (terminal) ::unsetenv("GAINCHART_DISPLAY");
    else ::setenv("GAINCHART_DISPLAY", "headless", 1);
    ::execl(demo, demo, "--poll", nullptr);
    _exit(127);
  }
  ::close(slave);
  std::atomic<bool> done{false};
  std::mutex mutex;
  std::string output;
  std::thread reader([&] {  // the terminal: keeps the output, says it draws sixel
    bool answered = false;
    while (!done) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      char buffer[65536];
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) continue;
      std::lock_guard<std::mutex> lock(mutex);
      output.append(buffer, static_cast<std::size_t>(n));
      if (!answered && output.find("\x1b[c") != std::string::npos) {
        answered = true;
        (void)!::write(master, "\x1b[?62;4;22c", 11);
      }
    }
  });
  const std::string ready = terminal ? "\x1b\\" : "display: headless";
  bool waiting = false;
  for (int i = 0; i < 3000 && !waiting; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::lock_guard<std::mutex> lock(mutex);
    waiting = output.find(ready) != std::string::npos;
  }
  double rate = -1;
  if (waiting) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // a refresh due after the first picture
    const long before = Switches(pid, "voluntary_ctxt_switches:");
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const long after = Switches(pid, "voluntary_ctxt_switches:");
    if (before >= 0 && after >= 0) rate = static_cast<double>(after - before) / seconds;
  }
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  done = true;
  reader.join();
  ::close(master);
  return rate;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  const char* demo = argc > 2 ? argv[2] : GAINCHART_DEMO;
  int status = 0;
  for (bool terminal : {false, true}) {
    const double rate = WakeupsPerSecond(demo, terminal, seconds);
    if (rate < 0) status = 1;
    std::printf("%-9s %6.2f wake-ups a second (voluntary context switches over %d s)\n",
                terminal ? "terminal" : "headless", rate, seconds);
  }
  return status;
}
