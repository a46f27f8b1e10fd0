// SPDX-License-Identifier: GPL-2.0-or-later
// DOS-style file access: files named relative to the current directory,
// opened for reading only, failures given as DOS error codes. Names match as
// on DOS, ignoring ASCII case. Tests and fuzzers may put the files in memory.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace platform::dos {

enum DosError : int {
  DosOk = 0,
  DosFileNotFound = 2,
  DosPathNotFound = 3,
  DosTooManyOpenFiles = 4,
  DosAccessDenied = 5,
  DosShortRecord = 100,  // a read delivered less than a whole record
  DosFileNotOpen = 103,
  DosInvalidNumber = 106,
};

// The run time's pending I/O result: the code of the last failed file
// operation, 0 while none is pending. Programs set and read it; the graphics
// library takes it as the result of opening its driver file.
extern std::uint16_t PendingFileError;

struct File {
  int fd = -1;
  const std::vector<std::uint8_t>* memory = nullptr;
  std::uint64_t position = 0;
  std::uint64_t size = 0;  // a disk file's length when it was opened
  bool open = false;
  // Small reads of a disk file are served from one block read ahead, so a
  // file of many records costs a few system calls, not one per record.
  std::vector<std::uint8_t> ahead;  // allocated on the first such read
  std::size_t ahead_size = 0;       // bytes of it that hold the file's
  std::uint64_t ahead_at = 0;
};

// Opens `name` for reading. Only regular files open: a directory, fifo or
// device fails with DosAccessDenied, without blocking.
int Open(File& file, std::string_view name);
// Moves to `offset`; a position at or past the end is not an error.
int Seek(File& file, std::uint64_t offset);
// Reads up to `size` bytes at the position; `delivered` says how many came.
int Read(File& file, void* buffer, std::size_t size, std::size_t& delivered);
int Close(File& file);

// The name of the file that `name` opens in the current directory: the exact
// name if it exists, else the first entry (sorted) equal to it ignoring case.
std::string ResolveName(std::string_view name);

// With a table installed every Open looks only in it (nullptr: the disk).
using MemoryFiles = std::map<std::string, std::vector<std::uint8_t>>;
void UseMemoryFiles(const MemoryFiles* files);

// Ctrl-Z: in a DOS text file the data ends at the first one.
constexpr std::uint8_t EndOfTextData = 26;

// A text file read byte by byte. The data ends at the physical end or at the
// first EndOfTextData; nothing after it is ever seen.
struct TextFile {
  File file;
  std::array<std::uint8_t, 4096> buffer{};
  std::size_t start = 0;
  std::size_t end = 0;
  bool ended = false;
  int error = 0;  // the first read error, if any
};

int OpenText(TextFile& text, std::string_view name);
// The next byte, or -1 at the end of the data. Does not consume it.
int RefillAndPeek(TextFile& text);
// Readers go byte by byte: the common case (a byte in the buffer) is inline.
inline int PeekByte(TextFile& text) {
  if (!text.ended && text.start < text.end && text.buffer[text.start] != EndOfTextData) return text.buffer[text.start];
  return RefillAndPeek(text);
}
inline void SkipByte(TextFile& text) {
  if (PeekByte(text) >= 0) ++text.start;
}
// Consumes bytes while `keep` holds for them, a buffered run at a time (a
// line or token of millions of bytes is skipped at memory speed). Returns
// the byte it stopped at, not consumed, or -1 at the end of the data.
template <typename Keep>
int SkipWhile(TextFile& text, Keep keep) {
  for (int b = PeekByte(text); b >= 0; b = PeekByte(text)) {
    std::size_t i = text.start;
    while (i < text.end && text.buffer[i] != EndOfTextData && keep(text.buffer[i])) ++i;
    text.start = i;
    if (i < text.end) return PeekByte(text);
  }
  return -1;
}

int CloseText(TextFile& text);

}  // namespace platform::dos
