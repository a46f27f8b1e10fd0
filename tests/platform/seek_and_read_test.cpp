// SPDX-License-Identifier: GPL-2.0-or-later
// Reads of a disk file, whatever their order and size, each deliver exactly
// the file's bytes there (the cases cross the edges of the block read ahead).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/runtime/dosfile.h"
#include "tests/support/support.h"

namespace dos = platform::dos;

namespace {

// Opens one file through the dos calls and checks reads at chosen offsets: the count delivered,
// the bytes, the position afterwards and that nothing is written past the request. The cases share
// the open file and run in order, so jumps back after reads near the end are tested too. The test
// works inside its temporary folder, because the name it opens has no path, and changes back at
// the end.
constexpr std::size_t Record = 274;

// 300 records whose bytes all differ from their neighbours'.
std::vector<std::uint8_t> Records() {
  std::vector<std::uint8_t> bytes(300 * Record);
  // i * 7 alone repeats every 256 bytes, so a read from the wrong block could look right; i / 251
  // shifts the pattern along the file.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return bytes;
}

struct ReadCase {
  const char* name;
  std::uint64_t offset;
  std::size_t size;
};

TEST(SeekAndRead, EveryReadDeliversTheFilesBytes) {
  testsupport::TempDir dir;
  const std::vector<std::uint8_t> file = Records();
  dir.Write("evday.dat", file);
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(dir.path);

  const ReadCase cases[] = {
      {"first record", 0, Record},
      {"last record", 299 * Record, Record},
      {"back to the second", Record, Record},
      {"across the block's end", 32768 - 100, Record},
      {"one byte before the end", file.size() - 1, Record},
      {"at the end", file.size(), Record},
      {"past the end", file.size() + 5000, Record},
      {"larger than a block", 1000, 40000},
      {"a block and more to the end", file.size() - 33000, 40000},
      {"nothing", 500, 0},
      {"again the first", 0, Record},
  };
  dos::File f;
  // The file was written as evday.dat, so the name has to match whatever its case.
  ASSERT_EQ(dos::Open(f, "EVDAY.DAT"), dos::DosOk);
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(dos::Seek(f, c.offset), dos::DosOk);
    std::vector<std::uint8_t> got(c.size + 1, 0xEE);
    // No case expects 99, so Read must set the count itself, even to 0.
    std::size_t delivered = 99;
    ASSERT_EQ(dos::Read(f, got.data(), c.size, delivered), dos::DosOk);
    // The offset is tested first because the unsigned subtraction would wrap past the end.
    const std::size_t want = c.offset >= file.size() ? 0 : std::min<std::size_t>(c.size, file.size() - c.offset);
    ASSERT_EQ(delivered, want);
    for (std::size_t i = 0; i < want; ++i) ASSERT_EQ(got[i], file[c.offset + i]) << "byte " << i;
    EXPECT_EQ(got[c.size], 0xEE) << "a byte written past the request";
    EXPECT_EQ(f.position, c.offset + want);
  }
  // Consecutive records without seeking, as a text reader goes on.
  ASSERT_EQ(dos::Seek(f, 0), dos::DosOk);
  for (std::size_t r = 0; r < 300; ++r) {
    std::uint8_t got[Record];
    std::size_t delivered = 0;
    ASSERT_EQ(dos::Read(f, got, Record, delivered), dos::DosOk);
    ASSERT_EQ(delivered, Record);
    ASSERT_EQ(std::vector<std::uint8_t>(got, got + Record),
              std::vector<std::uint8_t>(file.begin() + r * Record, file.begin() + (r + 1) * Record))
        << "record " << r;
  }
  EXPECT_EQ(dos::Close(f), dos::DosOk);
  std::filesystem::current_path(old);
}

}  // namespace
