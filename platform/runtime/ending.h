// Every way a program ends goes through here, so that the screen, the window
// and the terminal are always put back first.
#pragma once
#include <cstdint>

namespace platform {

using CleanupFn = void (*)();

// Cleanups run in reverse order of registration, once each, on every ending:
// EndProgram, RunError, std::exit, and the signals SIGINT, SIGTERM, SIGHUP.
void AddCleanup(CleanupFn fn);
void RemoveCleanup(CleanupFn fn);
void RunCleanups();

// True while the cleanups run for a signal ending: a cleanup may then only
// make async-signal-safe calls (the process ends right after them).
bool EndingBySignal();

// Program start for both programs: ignores SIGPIPE (a closed pipe makes
// writes fail instead of killing us) and installs the signal endings.
void StartRunTime();

// Runs the cleanups, flushes standard output and ends with `code`.
[[noreturn]] void EndProgram(int code);

// Exit code of a program ended by a signal: 128 + the signal number.
constexpr int SignalExitCode(int sig) { return 128 + sig; }

}  // namespace platform
