// SPDX-License-Identifier: GPL-2.0-or-later
// A read that reaches the end of a file goes straight into the buffer and
// takes the length the file had when opened as its end. The bytes must stay
// those of the file there, also when it has grown or shrunk since the open.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/runtime/dosfile.h"
#include "tests/support/in_temp_folder.h"

namespace dos = platform::dos;

namespace {

std::vector<std::uint8_t> Bytes(std::size_t n, int seed) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 13 + seed);
  return bytes;
}

std::vector<std::uint8_t> ReadAll(dos::File& f, std::size_t request) {
  std::vector<std::uint8_t> all;
  for (;;) {
    std::vector<std::uint8_t> got(request);
    std::size_t delivered = 0;
    EXPECT_EQ(dos::Read(f, got.data(), request, delivered), dos::DosOk);
    if (delivered == 0) return all;
    all.insert(all.end(), got.begin(), got.begin() + static_cast<std::ptrdiff_t>(delivered));
  }
}

using ReadToTheEnd = testsupport::InTempFolder;

TEST_F(ReadToTheEnd, EveryRequestSizeDeliversTheWholeFile) {
  for (const std::size_t size : {0u, 1u, 285u, 604u, 4096u, 32767u, 32768u, 40000u}) {
    for (const std::size_t request : {1u, 7u, 285u, 4096u, 32768u, 65536u}) {
      SCOPED_TRACE(testing::Message() << "file " << size << " request " << request);
      const std::vector<std::uint8_t> bytes = Bytes(size, static_cast<int>(request));
      dir_.Write("Error.msg", bytes);
      dos::File f;
      ASSERT_EQ(dos::Open(f, "ERROR.MSG"), dos::DosOk);
      EXPECT_EQ(ReadAll(f, request), bytes);
      dos::Close(f);
    }
  }
}

TEST_F(ReadToTheEnd, AFileChangedAfterItsOpenIsReadAsItIsNow) {
  const std::vector<std::uint8_t> first = Bytes(300, 1), more = Bytes(200, 2);
  dir_.Write("4x6.fon", first);
  dos::File f;
  ASSERT_EQ(dos::Open(f, "4x6.fon"), dos::DosOk);
  {
    std::ofstream append(dir_.File("4x6.fon"), std::ios::binary | std::ios::app);
    append.write(reinterpret_cast<const char*>(more.data()), static_cast<std::streamsize>(more.size()));
  }
  std::vector<std::uint8_t> grown = first;
  grown.insert(grown.end(), more.begin(), more.end());
  EXPECT_EQ(ReadAll(f, 4096), grown);
  dos::Close(f);

  ASSERT_EQ(dos::Open(f, "4x6.fon"), dos::DosOk);
  std::filesystem::resize_file(dir_.File("4x6.fon"), 100);
  EXPECT_EQ(ReadAll(f, 285), std::vector<std::uint8_t>(first.begin(), first.begin() + 100));
  dos::Close(f);
}

}  // namespace
