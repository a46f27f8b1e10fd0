// What end-to-end tests need: a temporary folder, running a program in it as
// a user would, and reading its screenshot back.
#pragma once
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

struct RunResult {
  int exit_code = -1;   // -1 when the program died of a signal or timed out
  int signal = 0;       // the signal that ended it, if any
  bool timed_out = false;
  std::string out;
  std::string err;
};

struct RunOptions {
  std::vector<std::string> args;
  // "NAME=VALUE" sets, "-NAME" unsets; applied to this process's environment.
  // GAINCHART_DISPLAY=headless is the default unless set here.
  std::vector<std::string> env;
  std::string stdin_data;  // the program's standard input (a file)
  bool stdin_null = false; // /dev/null instead
  double timeout_seconds = 10;
};

// Runs BinDir()/program (or a path with a '/') with `dir` as current folder.
RunResult RunProgram(const std::string& program, const std::string& dir, const RunOptions& options = {});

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
