// SPDX-License-Identifier: GPL-2.0-or-later
#include "ending.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "output.h"

namespace platform {
namespace {

constexpr int MaxCleanups = 16;
CleanupFn Cleanups[MaxCleanups];
volatile std::sig_atomic_t CleanupCount = 0;
volatile std::sig_atomic_t CleaningUp = 0;
volatile std::sig_atomic_t SignalEnding = 0;
volatile std::sig_atomic_t Pending = 0;    // the signal that ends the run
volatile std::sig_atomic_t Watched = 0;    // the main thread waits on WakeRead
volatile std::sig_atomic_t StopAsked = 0;  // SIGTSTP came during a watched wait
volatile std::sig_atomic_t Continued = 0;
volatile std::sig_atomic_t Resized = 0;
int WakeRead = -1;
int WakeWrite = -1;
bool RunTimeStarted = false;

// Every signal whose default action ends the process (SIGPIPE is ignored).
constexpr int EndingSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGUSR1, SIGUSR2,
                                 SIGALRM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};

constexpr int MaxStopHooks = 4;
CleanupFn BeforeStop[MaxStopHooks];
CleanupFn AfterContinue[MaxStopHooks];
volatile std::sig_atomic_t StopHookCount = 0;

void Wake() {  // async-signal-safe
  const char byte = 1;
  const int saved = errno;
  if (::write(WakeWrite, &byte, 1) < 0) {}
  errno = saved;
}

// Gives the terminal back, stops with SIGTSTP's own default action (so the
// shell sees the usual stop), and takes it again once continued. Runs in the
// handler (SIGTSTP blocked there) or in a wait: every call is async-signal-safe.
void StopNow() {
  for (int i = StopHookCount - 1; i >= 0; --i) BeforeStop[i]();
  struct sigaction dfl {
  }, ours{};
  dfl.sa_handler = SIG_DFL;
  sigaction(SIGTSTP, &dfl, &ours);
  sigset_t tstp, before;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, &before);
  raise(SIGTSTP);  // stopped here until SIGCONT
  sigprocmask(SIG_SETMASK, &before, nullptr);
  sigaction(SIGTSTP, &ours, nullptr);
  Continued = Continued + 1;
  for (int i = 0; i < StopHookCount; ++i) AfterContinue[i]();
}

void OnStop(int) {
  if (!Watched) return StopNow();
  StopAsked = 1;
  Wake();
}

void OnContinueOrResize(int sig) {
  if (sig == SIGCONT) {
    Continued = Continued + 1;  // also after a SIGSTOP from outside: the picture is drawn anew
    // A job continued in the background left the terminal to the shell; the
    // continue that brings it to the foreground (fg) takes it again here.
    // Each hook does nothing unless it gave something back.
    for (int i = 0; i < StopHookCount; ++i) AfterContinue[i]();
  } else {
    Resized = Resized + 1;
  }
  // Always: one that comes just before a wait begins must still end its
  // sleep (the wait drains the pipe, so a byte left here costs one look).
  Wake();
}

void DrainWake() {
  char bytes[64];
  while (WakeRead >= 0 && ::read(WakeRead, bytes, sizeof bytes) > 0) {}
}

// The cleanups not yet started, in the handler. One that was running when
// the signal came (a teardown that hangs) is abandoned, not run again.
[[noreturn]] void EndInHandler(int sig) {
  SignalEnding = 1;
  while (CleanupCount > 0) {
    CleanupCount = CleanupCount - 1;
    Cleanups[CleanupCount]();
  }
  _exit(SignalExitCode(sig));
}

void OnSignal(int sig) {
  if (Pending == 0) Pending = sig;
  if (!Watched) EndInHandler(Pending);
  // The wait wakes and ends the run itself; the alarm is the deadline for
  // a main thread that is stuck, and its signal lands in the line above.
  Watched = 0;
  Wake();
  alarm(EndingGraceSeconds);
}

void OpenWakePipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;  // waits then end in the handler
  WakeRead = fds[0];
  WakeWrite = fds[1];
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
  OpenWakePipe();
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigfillset(&sa.sa_mask);  // one handler at a time: Pending and Watched stay consistent
  for (int sig : EndingSignals) sigaction(sig, &sa, nullptr);
  struct sigaction stop = sa;
  stop.sa_handler = OnStop;
  sigaction(SIGTSTP, &stop, nullptr);
  struct sigaction wake = sa;
  wake.sa_handler = OnContinueOrResize;
  wake.sa_flags = SA_RESTART;  // nothing ends: calls outside the waits just go on
  sigaction(SIGCONT, &wake, nullptr);
  sigaction(SIGWINCH, &wake, nullptr);
  std::atexit(RunCleanups);
}

void EndProgram(int code) {
  RunCleanups();
  if (Output.flush) Output.flush(Output);
  std::exit(code);
}

int EndingWakeFd() { return WakeRead; }

void SignalWaitBegins() {
  if (WakeRead >= 0) Watched = 1;
}

void SignalWaitEnds() { Watched = 0; }

int WatchedPoll(int fd, int timeout_ms, short& fd_events, bool& woken) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {WakeRead, POLLIN, 0}};
  SignalWaitBegins();
  const int ready = ::poll(fds, 2, timeout_ms);
  const int poll_error = errno;  // before EndIfSignalled, which reads the wake pipe
  SignalWaitEnds();
  EndIfSignalled();
  fd_events = fds[0].revents;
  woken = fds[1].revents != 0;
  errno = poll_error;
  return ready;
}


void EndIfSignalled() {
  if (Pending != 0) EndProgram(SignalExitCode(Pending));
  DrainWake();
  if (!StopAsked) return;
  StopAsked = 0;
  StopNow();
}

void AddStopHooks(CleanupFn before_stop, CleanupFn after_continue) {
  for (int i = 0; i < StopHookCount; ++i)
    if (BeforeStop[i] == before_stop) return;
  if (StopHookCount == MaxStopHooks) return;
  BeforeStop[StopHookCount] = before_stop;
  AfterContinue[StopHookCount] = after_continue;
  StopHookCount = StopHookCount + 1;
}

void RemoveStopHooks(CleanupFn before_stop) {
  for (int i = 0; i < StopHookCount; ++i) {
    if (BeforeStop[i] != before_stop) continue;
    for (int j = i + 1; j < StopHookCount; ++j) {
      BeforeStop[j - 1] = BeforeStop[j];
      AfterContinue[j - 1] = AfterContinue[j];
    }
    StopHookCount = StopHookCount - 1;
    return;
  }
}

unsigned ContinuedCount() { return static_cast<unsigned>(Continued); }
unsigned ResizedCount() { return static_cast<unsigned>(Resized); }

}  // namespace platform
