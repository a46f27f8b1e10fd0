#include "ending.h"

#include <csignal>
#include <cstdlib>
#include <unistd.h>

#include "output.h"

namespace platform {
namespace {

constexpr int MaxCleanups = 16;
CleanupFn Cleanups[MaxCleanups];
volatile std::sig_atomic_t CleanupCount = 0;
volatile std::sig_atomic_t CleaningUp = 0;
volatile std::sig_atomic_t SignalEnding = 0;
bool RunTimeStarted = false;

void OnSignal(int sig) {
  SignalEnding = 1;
  RunCleanups();
  _exit(SignalExitCode(sig));
}

}  // namespace

void AddCleanup(CleanupFn fn) {
  for (int i = 0; i < CleanupCount; ++i)
    if (Cleanups[i] == fn) return;
  if (CleanupCount < MaxCleanups) {
    Cleanups[CleanupCount] = fn;
    CleanupCount = CleanupCount + 1;
  }
}

void RemoveCleanup(CleanupFn fn) {
  for (int i = 0; i < CleanupCount; ++i) {
    if (Cleanups[i] != fn) continue;
    for (int j = i + 1; j < CleanupCount; ++j) Cleanups[j - 1] = Cleanups[j];
    CleanupCount = CleanupCount - 1;
    return;
  }
}

void RunCleanups() {
  if (CleaningUp) return;
  CleaningUp = 1;
  while (CleanupCount > 0) {
    CleanupCount = CleanupCount - 1;
    Cleanups[CleanupCount]();
  }
  CleaningUp = 0;
}

bool EndingBySignal() { return SignalEnding != 0; }

void StartRunTime() {
  if (RunTimeStarted) return;
  RunTimeStarted = true;
  std::signal(SIGPIPE, SIG_IGN);
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
  std::atexit(RunCleanups);
}

void EndProgram(int code) {
  RunCleanups();
  if (Output.flush) Output.flush(Output);
  std::exit(code);
}

}  // namespace platform
