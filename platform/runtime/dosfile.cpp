// SPDX-License-Identifier: GPL-2.0-or-later
#include "dosfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::dos {

std::uint16_t PendingFileError = 0;

namespace {

const MemoryFiles* Memory = nullptr;

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

int FromErrno(int err) {
  switch (err) {
    case ENOENT: return DosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG: return DosPathNotFound;
    case EMFILE:
    case ENFILE: return DosTooManyOpenFiles;
    default: return DosAccessDenied;
  }
}

int OpenMemory(File& file, std::string_view name) {
  auto found = Memory->find(std::string(name));
  if (found == Memory->end()) {
    found = std::find_if(Memory->begin(), Memory->end(),
                         [&](const auto& entry) { return SameIgnoringCase(entry.first, name); });
  }
  if (found == Memory->end()) return DosFileNotFound;
  file.memory = &found->second;
  file.position = 0;
  file.open = true;
  return DosOk;
}

int OpenDisk(File& file, const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return FromErrno(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return DosAccessDenied;
  }
  file.fd = fd;
  file.size = static_cast<std::uint64_t>(st.st_size);
  file.position = 0;
  file.open = true;
  return DosOk;
}

constexpr std::size_t ReadAheadSize = 32768;

// Up to `size` bytes at `offset`, fewer only at the end of the file. A short
// read that reaches the length the file had when opened is its end: no
// second read to confirm it.
int ReadAt(const File& file, std::uint8_t* out, std::size_t size, std::uint64_t offset, std::size_t& delivered) {
  delivered = 0;
  while (delivered < size) {
    const ssize_t n = ::pread(file.fd, out + delivered, size - delivered, static_cast<off_t>(offset + delivered));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return DosAccessDenied;
    if (n == 0) break;
    delivered += static_cast<std::size_t>(n);
    if (delivered < size && offset + delivered >= file.size) break;
  }
  return DosOk;
}

}  // namespace

void UseMemoryFiles(const MemoryFiles* files) { Memory = files; }

std::string ResolveName(std::string_view name) {
  std::string exact(name);
  if (name.empty() || name.find('/') != std::string_view::npos) return exact;
  struct stat st {};
  if (::lstat(exact.c_str(), &st) == 0) return exact;
  DIR* dir = ::opendir(".");
  if (!dir) return exact;
  std::vector<std::string> matches;
  while (dirent* entry = ::readdir(dir)) {
    if (SameIgnoringCase(entry->d_name, name)) matches.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  if (matches.empty()) return exact;
  return *std::min_element(matches.begin(), matches.end());
}

int Open(File& file, std::string_view name) {
  file = File{};
  if (Memory) return OpenMemory(file, name);
  if (name.empty()) return DosFileNotFound;
  // The exact name first: when it opens, it is the name ResolveName gives
  // (it exists), and the look for it costs a system call on every open.
  const std::string exact(name);
  if (name.find('/') == std::string_view::npos) {
    const int result = OpenDisk(file, exact);
    if (result != DosFileNotFound) return result;
  }
  return OpenDisk(file, ResolveName(name));
}

int Seek(File& file, std::uint64_t offset) {
  if (!file.open) return DosFileNotOpen;
  file.position = offset;
  return DosOk;
}

int Read(File& file, void* buffer, std::size_t size, std::size_t& delivered) {
  delivered = 0;
  if (!file.open) return DosFileNotOpen;
  if (file.memory) {
    const std::uint64_t have = file.memory->size();
    if (file.position < have) delivered = static_cast<std::size_t>(std::min<std::uint64_t>(size, have - file.position));
    if (delivered) std::memcpy(buffer, file.memory->data() + file.position, delivered);
    file.position += delivered;
    return DosOk;
  }
  // Only a request that lies wholly in the block is served from it; any
  // other reads the file at the position, so that the bytes delivered are
  // always those a read of the file there gives.
  const bool inside = file.position >= file.ahead_at && file.position - file.ahead_at <= file.ahead_size &&
                      file.ahead_size - (file.position - file.ahead_at) >= size;
  // A large request, or one that reaches the end (a small file read whole),
  // gains nothing from a block: it is read straight into the buffer.
  if (!inside && (size >= ReadAheadSize || file.position + size >= file.size)) {
    const int err = ReadAt(file, static_cast<std::uint8_t*>(buffer), size, file.position, delivered);
    file.position += delivered;
    return err;
  }
  if (!inside) {
    if (file.ahead.size() < ReadAheadSize) file.ahead.resize(ReadAheadSize);
    const int err = ReadAt(file, file.ahead.data(), ReadAheadSize, file.position, file.ahead_size);
    file.ahead_at = file.position;
    if (err) {
      file.ahead_size = 0;
      return err;
    }
  }
  const std::size_t from = static_cast<std::size_t>(file.position - file.ahead_at);
  delivered = std::min(size, file.ahead_size - from);
  if (delivered) std::memcpy(buffer, file.ahead.data() + from, delivered);
  file.position += delivered;
  return DosOk;
}

int Close(File& file) {
  if (!file.open) return DosFileNotOpen;
  if (file.fd >= 0) ::close(file.fd);
  file = File{};
  return DosOk;
}

int OpenText(TextFile& text, std::string_view name) {
  text.start = text.end = 0;
  text.ended = false;
  text.error = 0;
  return Open(text.file, name);
}

int RefillAndPeek(TextFile& text) {
  if (text.ended) return -1;
  if (text.start == text.end) {
    std::size_t got = 0;
    const int err = Read(text.file, text.buffer.data(), text.buffer.size(), got);
    if (err && !text.error) text.error = err;
    text.start = 0;
    text.end = got;
    if (got == 0) {
      text.ended = true;
      return -1;
    }
  }
  const int byte = text.buffer[text.start];
  if (byte == EndOfTextData) {
    text.ended = true;
    return -1;
  }
  return byte;
}

int CloseText(TextFile& text) {
  text.ended = true;
  return Close(text.file);
}

}  // namespace platform::dos
