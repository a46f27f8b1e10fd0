// SPDX-License-Identifier: GPL-2.0-or-later
#include "ending.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <new>

#include "output.h"
#include "runerror.h"

namespace platform {
namespace {

constexpr int MaxCleanups = 16;
CleanupFn Cleanups[MaxCleanups];
volatile std::sig_atomic_t CleanupCount = 0;
volatile std::sig_atomic_t CleaningUp = 0;
volatile std::sig_atomic_t SignalEnding = 0;
volatile std::sig_atomic_t Pending = 0;    // the signal that ends the run
volatile std::sig_atomic_t Watched = 0;    // the main thread waits on WakeRead
volatile std::sig_atomic_t StopAsked = 0;  // the stop signal that came during a watched wait
volatile std::sig_atomic_t Continued = 0;
volatile std::sig_atomic_t Resized = 0;
int WakeRead = -1;
int WakeWrite = -1;
bool RunTimeStarted = false;

// Every signal whose default action ends the process (SIGPIPE is ignored;
// the real-time signals are added at start). They end the run as a key
// wait does, with exit code 128 + n.
constexpr int EndingSignals[] = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                                 SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGXFSZ, SIGSTKFLT};
// The faults, and the signals the C library and the sanitizers end with: the
// terminal is given back in the handler, then the signal takes its own
// course (a core dump, a sanitizer's report) as if it had not been caught.
constexpr int FaultSignals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};
struct sigaction FaultBefore[sizeof FaultSignals / sizeof FaultSignals[0]];
// Job control: each stops the process with the terminal given back.
constexpr int StopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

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

// Gives the terminal back, stops with the stop signal's own default action
// (so the shell sees the usual stop), and takes it again once continued.
// Runs in the handler (every signal blocked there) or in a wait: every call
// is async-signal-safe. The hooks run with every signal blocked, so that a
// process in the background may still give the terminal its settings back.
void StopNow(int sig) {
  sigset_t all, before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  for (int i = StopHookCount - 1; i >= 0; --i) BeforeStop[i]();
  struct sigaction dfl {
  }, ours{};
  dfl.sa_handler = SIG_DFL;
  sigaction(sig, &dfl, &ours);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, sig);
  raise(sig);                                // pending until unblocked:
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // stopped here until SIGCONT
  sigaction(sig, &ours, nullptr);
  Continued = Continued + 1;
  for (int i = 0; i < StopHookCount; ++i) AfterContinue[i]();
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

void OnStop(int sig) {
  if (!Watched) return StopNow(sig);
  StopAsked = sig;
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

// A fault: the terminal back, then the signal takes its course. A fault the
// program caused recurs when the handler returns, met by the action there
// was before ours (a sanitizer's report, else the default); one sent by
// kill, raise or abort is sent again with its default action (it waits,
// blocked, until the handler returns).
void OnFault(int sig, siginfo_t* info, void*) {
  SignalEnding = 1;
  while (CleanupCount > 0) {
    CleanupCount = CleanupCount - 1;
    Cleanups[CleanupCount]();
  }
  const bool sent = !info || info->si_code <= 0;
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (std::size_t i = 0; i < sizeof FaultSignals / sizeof FaultSignals[0]; ++i)
    if (FaultSignals[i] == sig) sigaction(sig, sent ? &dfl : &FaultBefore[i], nullptr);
  if (sent) raise(sig);
}

// Memory that runs out in operator new ends as the run time's heap error
// there and then: the std::bad_alloc it would throw needs memory of its
// own, and where none is left for it either, it would end in a plain abort.
[[noreturn]] void OnNoMemory() { RunError(RunErrorHeapExhausted, RunErrorMemorySite); }

// An exception nobody caught: out of memory ends as the run time's heap
// error; anything else is put back and aborts as before.
[[noreturn]] void OnTerminate() {
  if (const std::exception_ptr pending = std::current_exception()) {
    try {
      std::rethrow_exception(pending);
    } catch (const std::bad_alloc&) {
      RunError(RunErrorHeapExhausted, RunErrorMemorySite);
    } catch (...) {}
  }
  RunCleanups();
  std::abort();
}

// A stack of its own for the fault handler, so that a run out of stack
// still gets its terminal back; unless one is set already (a sanitizer's).
void UseFaultStack() {
#ifndef __EMSCRIPTEN__  // a web page has no signals to take
  static char stack[64 * 1024];
  stack_t now{};
  if (sigaltstack(nullptr, &now) != 0 || !(now.ss_flags & SS_DISABLE)) return;
  stack_t ours{};
  ours.ss_sp = stack;
  ours.ss_size = sizeof stack;
  sigaltstack(&ours, nullptr);
#endif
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
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaction(sig, &sa, nullptr);
  struct sigaction stop = sa;
  stop.sa_handler = OnStop;
  for (int sig : StopSignals) sigaction(sig, &stop, nullptr);
  struct sigaction fault {};
  fault.sa_sigaction = OnFault;
  fault.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigfillset(&fault.sa_mask);
  for (std::size_t i = 0; i < sizeof FaultSignals / sizeof FaultSignals[0]; ++i)
    sigaction(FaultSignals[i], &fault, &FaultBefore[i]);
  UseFaultStack();
  std::set_terminate(OnTerminate);
  std::set_new_handler(OnNoMemory);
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
  const int sig = StopAsked;
  StopAsked = 0;
  StopNow(sig);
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

void ContinuedInForeground() {
  sigset_t all, before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);  // not beside a SIGCONT's own run of the hooks
  Continued = Continued + 1;
  for (int i = 0; i < StopHookCount; ++i) AfterContinue[i]();
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

unsigned ContinuedCount() { return static_cast<unsigned>(Continued); }
unsigned ResizedCount() { return static_cast<unsigned>(Resized); }

}  // namespace platform
