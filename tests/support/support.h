// SPDX-License-Identifier: GPL-2.0-or-later
// What end-to-end tests need: a temporary folder, running a program in it as
// a user would, and reading its screenshot back.
#pragma once
#include <sys/types.h>
#include <termios.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// A fresh folder under the system's temporary directory, removed afterwards.
struct TempDir {
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string path;
  std::string File(const std::string& name) const { return path + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) const;
  void Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const;
  // Copies a built data file (driver, font, kit file) or a sample file in.
  void CopyShare(const std::string& name, const std::string& as = "") const;
  void CopySample(const std::string& name, const std::string& as = "") const;
};

std::string ShareDir();   // build/share/gainchart
std::string SampleDir();  // build/sample
std::string BinDir();     // build/bin
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
// The names in folder `dir` that begin with `prefix`, sorted (throws where
// the folder cannot be read, failing the test).
std::vector<std::string> FolderNames(const std::string& dir, std::string_view prefix = {});

struct RunResult {
  int exit_code = -1;  // -1 when the program died of a signal or timed out
  int signal = 0;      // the signal that ended it, if any
  bool timed_out = false;
  std::string out;
  std::string err;
};

struct RunOptions {
  std::vector<std::string> args;
  // "NAME=VALUE" sets, "-NAME" unsets; applied to this process's environment.
  // GAINCHART_DISPLAY=headless is the default unless set here.
  std::vector<std::string> env;
  std::string stdin_data;   // the program's standard input (a file)
  bool stdin_null = false;  // /dev/null instead
  double timeout_seconds = 10;
};

// Runs BinDir()/program (or a path with a '/') with `dir` as current folder.
RunResult RunProgram(const std::string& program, const std::string& dir, const RunOptions& options = {});
// The same as another user, through setpriv (for tests run as root):
// `uid` with its own group and `groups` more ("" for none).
RunResult RunProgramAs(uid_t uid, const std::string& groups, const std::string& program, const std::string& dir,
                       const RunOptions& options = {});

// Starts BinDir()/program (or a path with a '/') in the background, for
// tests that act while it runs: type keys, send signals, look at the
// terminal's settings. Its standard error goes to dir/stderr, its standard
// output to dir/stdout unless it is the terminal.
struct BackgroundOptions {
  std::vector<std::string> args = {};
  // "NAME=VALUE" sets, "-NAME" unsets, in order; nothing else is changed.
  std::vector<std::string> env = {};
  // Standard input a new pseudo-terminal (the program's controlling
  // terminal too), else a pipe.
  bool on_terminal = false;
  bool output_on_terminal = false;  // standard output the terminal as well
};

struct Background {
  Background(const std::string& program, const std::string& dir, const BackgroundOptions& options);
  // Kills a program still running: a test that stopped early.
  ~Background();
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  // Polls `ready` until it holds; false once the program has ended or after
  // `seconds` (a sanitizer build on a loaded machine is slow).
  bool WaitUntil(const std::function<bool()>& ready, double seconds = 60);
  // The same for a file to exist: programs write one when they reach their key wait.
  bool WaitForFile(const std::string& path, double seconds = 60);
  // Whether the program has ended (its status is kept).
  bool Ended();
  // The wait status, after a grace period ended by SIGKILL.
  int Wait(double grace_seconds = 30);
  std::string Out() const;   // dir/stdout
  std::string Err() const;   // dir/stderr
  std::string Maps() const;  // what it has loaded, from /proc

  pid_t pid = -1;     // -1 when it could not be started
  int input = -1;     // the pipe's writing end, or the terminal's master side
  int terminal = -1;  // the terminal's slave side, kept to read its settings
  termios before{};   // the terminal's settings, taken before the fork: the program may be quick
  std::string dir;
  int status = 0;
  bool ended = false;
};

// The terminal settings a program must give back: the modes and the control characters.
bool SameTerminalSettings(const termios& a, const termios& b);

struct ChildResult {
  int exit_code = -1;  // -1: not a normal exit
  std::string out;     // what the child wrote to its standard output
};
// Runs `body` in a forked child with `input` (a few bytes) as its standard
// input and its standard output captured; a body that returns ends the child
// with code 99.
ChildResult RunChild(const std::function<void()>& body, std::string_view input = {});

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> rgb;  // 0xRRGGBB, row-major
  bool palette = false;            // the file was palette-indexed
  int bit_depth = 0;
  std::uint32_t At(int x, int y) const { return rgb[static_cast<std::size_t>(y) * width + x]; }
};

// Decodes a PNG; false with a reason in `error` when it cannot.
bool ReadPng(const std::string& path, Image& image, std::string* error = nullptr);
// Writes an RGB PNG, for the actual image beside a failed comparison.
bool WritePng(const std::string& path, const Image& image);

}  // namespace testsupport
