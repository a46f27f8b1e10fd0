// SPDX-License-Identifier: GPL-2.0-or-later
// Driver files: which file serves which driver number, and reading the modes
// a driver file describes (format in file_formats.h).
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/graph/graph_state.h"
#include "platform/runtime/dosfile.h"
#include <unistd.h>

namespace platform::graph_internal {

namespace files = platform::graph_files;
namespace dos = platform::dos;

namespace {

// A cursor over the driver file whose reads stop at the checksum. A read that would pass `end`
// clears `ok`, yields 0 or an empty string and leaves `at` where it was. Nothing sets `ok` back,
// so ParseDriverFile can read a run of fields and test the flag once afterwards.
struct Reader {
  const std::vector<std::uint8_t>& bytes;
  std::size_t at = 0;
  std::size_t end;  // the checksum starts here
  bool ok = true;

  // Low byte first: the bytes 0x40 0x01 give 64 + 256 = 320.
  int U16() {
    if (at + 2 > end) return ok = false, 0;
    const int v = bytes[at] | (bytes[at + 1] << 8);
    at += 2;
    return v;
  }
  std::string Name(std::size_t size) {
    if (at + size > end) return ok = false, std::string();
    const char* p = reinterpret_cast<const char*>(&bytes[at]);
    const std::size_t length = strnlen(p, size);
    // A 10-byte field therefore holds at most 9 characters. The field is still stepped over when
    // its NUL is missing, but the cleared flag makes the whole file damaged.
    if (length == size) ok = false;  // a name is always terminated
    at += size;
    return std::string(p, length);
  }
};

// The size limits keep a mode within Frame, which has room for MaxWidth times MaxHeight pixels and
// is cleared and plotted by the mode's own width and height.
bool ValidMode(const ModeInfo& m) {
  const bool colours = m.colours == 2 || m.colours == 4 || m.colours == 16 || m.colours == 256;
  return colours && m.width >= 1 && m.width <= files::MaxWidth && m.height >= 1 && m.height <= files::MaxHeight &&
         m.aspect_x >= 1 && m.aspect_y >= 1;
}

}  // namespace

// Entry 0 is a filler so that the driver number is the index. Numbers 3, 4, 5 and 9 share one
// file, which is why ParseDriverFile has to look for its entry by number.
const char* DriverFileName(int number) {
  static const char* const Names[11] = {"",           "CGA.BGI",    "CGA.BGI",     "EGAVGA.BGI",
                                        "EGAVGA.BGI", "EGAVGA.BGI", "IBM8514.BGI", "HERC.BGI",
                                        "ATT.BGI",    "EGAVGA.BGI", "PC3270.BGI"};
  return number >= 1 && number <= 10 ? Names[number] : "";
}

FileVerdict ReadDataFile(const std::string& name, std::vector<std::uint8_t>& bytes, int& dos_error) {
  dos::File file;
  bytes.clear();
  dos_error = dos::Open(file, name);
  if (dos_error == dos::DosFileNotFound || dos_error == dos::DosPathNotFound) return FileVerdict::Missing;
  if (dos_error) return FileVerdict::Unreadable;
  // One byte more than the largest file tells an oversized file. The room
  // for it is not cleared first: only what the file fills is copied out.
  static std::uint8_t room[files::MaxFileSize + 1];
  std::size_t delivered = 0;
  dos_error = dos::Read(file, room, sizeof room, delivered);
  dos::Close(file);
  bytes.assign(room, room + delivered);
  // The request is for 65537 bytes, so a file of permitted size comes up short; that error is
  // expected here and is cleared below.
  if (dos_error && dos_error != dos::DosShortRecord) return FileVerdict::Unreadable;
  dos_error = 0;
  return delivered > files::MaxFileSize ? FileVerdict::Damaged : FileVerdict::Ok;
}

FileVerdict ParseDriverFile(const std::vector<std::uint8_t>& bytes, int number, DriverInfo& driver) {
  if (bytes.size() < 8 || std::memcmp(bytes.data(), files::DriverSignature, 8) != 0) return FileVerdict::NotOurs;
  // The least that can be read: signature 8, version 2, driver count 2 and checksum 4.
  if (bytes.size() < 16) return FileVerdict::Damaged;
  const std::size_t end = bytes.size() - 4;
  std::uint32_t stored = 0;
  for (int i = 0; i < 4; ++i) stored |= static_cast<std::uint32_t>(bytes[end + i]) << (8 * i);
  if (stored != files::Checksum(bytes.data(), end)) return FileVerdict::Damaged;
  Reader in{bytes, 8, end};
  const int version = in.U16();
  const int count = in.U16();
  if (version != files::FormatVersion || count < 1 || count > files::MaxDriversPerFile) return FileVerdict::Damaged;
  bool found = false;
  for (int d = 0; d < count && in.ok; ++d) {
    DriverInfo entry;
    entry.number = static_cast<std::int16_t>(in.U16());
    entry.name = in.Name(files::DriverNameSize);
    const int modes = in.U16();
    // A count that could not be read arrives as 0 and ends here too.
    if (modes < 1 || modes > files::MaxModes) return FileVerdict::Damaged;
    for (int m = 0; m < modes && in.ok; ++m) {
      ModeInfo mode;
      mode.name = in.Name(files::ModeNameSize);
      mode.width = in.U16();
      mode.height = in.U16();
      mode.colours = in.U16();
      mode.aspect_x = in.U16();
      mode.aspect_y = in.U16();
      if (in.ok && !ValidMode(mode)) return FileVerdict::Damaged;
      entry.modes.push_back(mode);
    }
    // The first entry with the number wins over later duplicates. The loop still goes on through
    // the other drivers, because the check after it needs `at` to arrive exactly at the checksum.
    // `driver` may thus be filled although the verdict turns out Damaged.
    if (in.ok && entry.number == number && !found) {
      driver = entry;
      found = true;
    }
  }
  // Trailing bytes or a missing entry: not what this library writes.
  if (!in.ok || in.at != end || !found) return FileVerdict::Damaged;
  return FileVerdict::Ok;
}

void Complain(const std::string& line) {
  const std::string text = std::string(program_invocation_short_name) + ": " + line + "\n";
  std::size_t done = 0;
  while (done < text.size()) {
    // A write may take only part of the line, so the loop goes on from `done`; an interrupted one
    // is repeated, and any other failure drops the rest silently.
    const ssize_t n = ::write(2, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// The text completes a sentence begun by the caller, as in "driver file X missing"; `dos_error`
// matters for Unreadable alone.
std::string VerdictText(FileVerdict verdict, int dos_error) {
  switch (verdict) {
    case FileVerdict::Ok: return "in order";
    case FileVerdict::Missing: return "missing (not in the folder)";
    case FileVerdict::Unreadable: return "cannot be read (DOS error " + std::to_string(dos_error) + ")";
    case FileVerdict::NotOurs: return "not a file of this graphics library";
    case FileVerdict::Damaged: return "damaged";
  }
  return "";
}

}  // namespace platform::graph_internal
