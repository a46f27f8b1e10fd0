// SPDX-License-Identifier: GPL-2.0-or-later
// The two file formats of this graphics library, shared by the library (which
// reads them) and the build tool (which writes them). Little-endian.
//
// Driver file (".BGI"):
//   8  signature "gcBGIdrv"
//   2  format version (1)
//   2  number of drivers in the file, 1 to 10
//   per driver: 2 driver number, 10 name (NUL padded), 2 mode count (1 to 16),
//     per mode: 12 name (NUL padded), 2 width, 2 height, 2 colours
//               (2, 4, 16 or 256), 2 aspect x, 2 aspect y (pixel width:height)
//   4  checksum of every byte before it
//
// Stroked font file (".CHR"):
//   8  signature "gcCHRfnt"
//   2  format version (1)
//   2  first character, 2 character count (first + count <= 256)
//   2  top line, 2 baseline, 2 bottom line (signed font units, y downward)
//   2+2 pixels per unit across at normal size (numerator, denominator)
//   2+2 pixels per unit up and down at normal size (numerator, denominator)
//   2  vertex count
//   per character: 1 advance width (units), 2 first vertex, 2 vertex count
//   per vertex: 1 x, 1 y (signed units from the left edge and top line);
//     x = PenUp lifts the pen before the next vertex
//   4  checksum of every byte before it
#pragma once
#include <cstddef>
#include <cstdint>

namespace platform::graph_files {

constexpr char DriverSignature[8] = {'g', 'c', 'B', 'G', 'I', 'd', 'r', 'v'};
constexpr char FontSignature[8] = {'g', 'c', 'C', 'H', 'R', 'f', 'n', 't'};
constexpr std::uint16_t FormatVersion = 1;

constexpr int MaxDriversPerFile = 10;
constexpr int MaxModes = 16;
constexpr int DriverNameSize = 10;
constexpr int ModeNameSize = 12;
constexpr int MaxWidth = 1024;
constexpr int MaxHeight = 768;
constexpr std::size_t MaxFileSize = 65536;
constexpr std::int8_t PenUp = -128;

// FNV-1a over the bytes: enough to tell a damaged copy from a sound one.
inline std::uint32_t Checksum(const std::uint8_t* data, std::size_t size) {
  std::uint32_t hash = 2166136261u;
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
  return hash;
}

}  // namespace platform::graph_files
