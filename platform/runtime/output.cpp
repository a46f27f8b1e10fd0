// SPDX-License-Identifier: GPL-2.0-or-later
#include "output.h"

#include <cerrno>
#include <unistd.h>

namespace platform {
namespace {

bool Succeed(TextDevice&) { return true; }

// Emptying the buffer here is what lets Write go on storing from index 0.
bool WriteToFd(TextDevice& device) {
  WriteToStdout(std::string_view(device.buffer.data(), device.count));
  device.count = 0;
  return true;
}

}  // namespace

TextDevice Output{Succeed, Succeed, WriteToFd, WriteToFd, {}, 0, "stdout"};

void WriteToStdout(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(1, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

// The buffer and its count are left as they are, so characters still pending go to the new writer.
TextDevice DivertOutput(TextDeviceFn writer) {
  const TextDevice before = Output;
  Output.open = Succeed;
  Output.close = Succeed;
  Output.write = writer;
  Output.flush = writer;
  Output.name.clear();
  return before;
}

void SetOutput(const TextDevice& device) { Output = device; }

void Write(std::string_view text) {
  for (char c : text) {
    // The room is checked before storing, so 128 characters fill the buffer without a write and
    // the final flush passes them on; a 129th makes `write` run first.
    if (Output.count >= Output.buffer.size()) Output.write(Output);
    if (Output.count >= Output.buffer.size()) Output.count = 0;  // a writer that kept its buffer
    Output.buffer[Output.count++] = c;
  }
  Output.flush(Output);
}

void WriteLine(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  Write(line);
}

}  // namespace platform
