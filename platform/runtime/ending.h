// SPDX-License-Identifier: GPL-2.0-or-later
// Every way a program ends goes through here, so that the screen, the window
// and the terminal are always put back first.
//
// A signal handler never tears a display down: it may have interrupted the
// very X, GL or terminal call that the teardown would make. What it does
// depends on where the main thread is:
// - inside a wait that watches EndingWakeFd() (between SignalWaitBegins and
//   SignalWaitEnds): the handler only records the signal and wakes the wait;
//   the wait then ends the run outside the handler (EndIfSignalled), with the
//   window closed and the terminal restored as on any other ending;
// - anywhere else, or when the main thread has not ended the run within
//   EndingGraceSeconds (blocked in a driver): the handler runs the cleanups
//   with EndingBySignal() true, so each does only what is async-signal-safe
//   (the terminal), and ends the process.
// Either way the exit code is SignalExitCode(sig). The faults (SIGSEGV,
// SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS) and SIGABRT are the exception:
// the handler gives the terminal back and the signal then takes its own
// course, so the process ends by it as it would have. An exception nobody
// caught ends the same way, except that running out of memory ends as the
// run time's heap error (203).
#pragma once
#include <cstdint>

namespace platform {

using CleanupFn = void (*)();

// Cleanups run in reverse order of registration, once each, on every ending:
// EndProgram, RunError, std::exit, and the signals that end a run.
void AddCleanup(CleanupFn fn);
void RemoveCleanup(CleanupFn fn);
void RunCleanups();

// True while the cleanups run inside a signal handler: a cleanup may then
// only make async-signal-safe calls (the process ends right after them).
bool EndingBySignal();

// Program start for both programs: ignores SIGPIPE (a closed pipe makes
// writes fail instead of killing us) and installs the signal endings for
// every signal whose default action ends the process.
void StartRunTime();

// Runs the cleanups, flushes standard output and ends with `code`.
[[noreturn]] void EndProgram(int code);

// Exit code of a program ended by a signal: 128 + the signal number.
constexpr int SignalExitCode(int sig) { return 128 + sig; }

// Seconds the main thread has to end the run after a signal woke its wait.
constexpr unsigned EndingGraceSeconds = 2;

// The read end of a pipe that becomes readable when a signal is to end the
// run (-1 before StartRunTime). A wait polls it beside its own descriptors.
int EndingWakeFd();
// A wait that watches EndingWakeFd() brackets its blocking call with these.
// Waits do not nest.
void SignalWaitBegins();
void SignalWaitEnds();
// The usual such wait on one descriptor: polls `fd` for input beside
// EndingWakeFd() for up to timeout_ms (below 0: no limit), then ends the run
// or stops as EndIfSignalled does. Returns what poll(2) returned, with errno
// as poll left it; `fd_events` gets fd's revents and `woken` whether the
// wake pipe was readable (a signal, a resize, a continue).
int WatchedPoll(int fd, int timeout_ms, short& fd_events, bool& woken);
// Ends the run (cleanups outside the handler) if a signal is pending; else
// carries out a stop that SIGTSTP asked for during the wait (see below).
void EndIfSignalled();

// Job control. On SIGTSTP (and SIGTTIN, SIGTTOU) the stop hooks run
// (newest first, every signal blocked) and the process stops by that
// signal; once continued (SIGCONT) the continue hooks run (oldest first),
// and the run goes on. During a wait that watches EndingWakeFd() that happens in
// the wait's EndIfSignalled; anywhere else in the handler, so hooks make only
// async-signal-safe calls. A second registration of the same stop hook is
// ignored.
void AddStopHooks(CleanupFn before_stop, CleanupFn after_continue);
void RemoveStopHooks(CleanupFn before_stop);
// A job continued in the background (bg) and then brought to the foreground
// (fg) is not always continued again: bash sends no SIGCONT to a job that
// runs. A wait that finds itself in the foreground again calls this, which
// does what that SIGCONT would have done (the continue hooks, the count).
void ContinuedInForeground();
// Counts that change when the process was continued after a stop and when
// the terminal was resized (SIGWINCH), so that a display knows to redraw.
// Either signal wakes a watched wait.
unsigned ContinuedCount();
unsigned ResizedCount();

}  // namespace platform
