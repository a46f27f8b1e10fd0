// SPDX-License-Identifier: GPL-2.0-or-later
// Standard output as the old run time had it: a text device whose functions
// a program may replace (the chart kit draws text through it in graphics mode).
#pragma once
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

struct TextDevice;
using TextDeviceFn = bool (*)(TextDevice& device);

struct TextDevice {
  TextDeviceFn open;
  TextDeviceFn close;
  TextDeviceFn write;  // passes on buffer[0, count) and empties the buffer
  TextDeviceFn flush;  // called at the end of every write statement
  std::array<char, 128> buffer;
  std::size_t count;
  std::string name;
};

// The program's standard output; starts on file descriptor 1.
extern TextDevice Output;

// One write statement: the characters go into the buffer, `write` runs
// whenever it fills, and `flush` at the end.
void Write(std::string_view text);
// The same followed by the DOS line end, CR LF.
void WriteLine(std::string_view text);

// Hands standard output to `writer`: it becomes the write and the flush
// function, open and close do nothing and succeed, the name is cleared.
// Returns the whole state it replaced, for SetOutput to put back.
TextDevice DivertOutput(TextDeviceFn writer);
void SetOutput(const TextDevice& device);

// Writes straight to file descriptor 1, whatever Output holds; retries on
// EINTR and gives up quietly on any other error.
void WriteToStdout(std::string_view text);

}  // namespace platform
