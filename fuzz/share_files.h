// SPDX-License-Identifier: GPL-2.0-or-later
// The built data files (drivers, fonts, kit files), read once from the build
// folder so fuzz targets can put the real ones beside their input.
#pragma once
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/runtime/dosfile.h"

namespace fuzzsupport {

inline std::vector<std::uint8_t> ShareFile(const std::string& name) {
  std::ifstream in(std::string(GAINCHART_SHARE_DIR) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Adds every named file that exists in the build folder.
inline void AddShareFiles(platform::dos::MemoryFiles& files, const std::vector<std::string>& names) {
  for (const auto& name : names) {
    auto bytes = ShareFile(name);
    if (!bytes.empty()) files[name] = std::move(bytes);
  }
}

// The graphics library's files end in an FNV-1a checksum of what precedes
// them; fuzzers write a correct one so the parser's later checks are reached.
__attribute__((no_sanitize("coverage"), noinline)) inline void FixChecksum(std::vector<std::uint8_t>& bytes) {
  if (bytes.size() < 4) return;
  std::uint32_t hash = 2166136261u;
  for (std::size_t i = 0; i + 4 < bytes.size(); ++i) hash = (hash ^ bytes[i]) * 16777619u;
  for (int i = 0; i < 4; ++i) bytes[bytes.size() - 4 + i] = static_cast<std::uint8_t>(hash >> (8 * i));
}

}  // namespace fuzzsupport
