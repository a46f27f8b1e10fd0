// SPDX-License-Identifier: GPL-2.0-or-later
#include "bench/bench_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace benchsupport {

namespace fs = std::filesystem;

namespace {

// Copies regular files only, without descending into subfolders; a source folder that cannot be
// opened yields no entries, so nothing is copied.
void CopyAll(const fs::path& from, const fs::path& to, bool stroked_fonts) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(from, ec)) {
    if (!entry.is_regular_file()) continue;
    if (!stroked_fonts && entry.path().extension() == ".CHR") continue;
    fs::copy_file(entry.path(), to / entry.path().filename(), fs::copy_options::overwrite_existing, ec);
  }
}

std::string Folders[2];  // without, with stroked fonts
void RemoveFolders() {
  std::error_code ec;
  for (const std::string& folder : Folders)
    if (!folder.empty()) fs::remove_all(folder, ec);
}

}  // namespace

const std::string& EnterRunFolder(bool stroked_fonts) {
  // The bool picks the slot: false is 0, true is 1, so each variant keeps its own folder.
  std::string& folder = Folders[stroked_fonts];
  if (folder.empty()) {
    std::string pattern = (fs::temp_directory_path() / "gainchart-bench-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern then holds the real path.
    if (!mkdtemp(pattern.data())) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    // Must run before folder is assigned: both slots are empty only at the first creation, which
    // registers the clean-up once for both variants.
    if (Folders[0].empty() && Folders[1].empty()) std::atexit(RemoveFolders);
    folder = pattern;
    CopyAll(GAINCHART_SAMPLE_DIR, folder, stroked_fonts);
    CopyAll(GAINCHART_SHARE_DIR, folder, stroked_fonts);
  }
  std::error_code ec;
  // Runs on every call, so alternating between variants switches folders.
  fs::current_path(folder, ec);
  if (ec) {
    std::fprintf(stderr, "%s: %s\n", folder.c_str(), ec.message().c_str());
    std::exit(1);
  }
  return folder;
}

std::vector<std::uint8_t> ChartLikeFrame() {
  std::vector<std::uint8_t> frame(640 * 480, 0);
  auto at = [&](int x, int y) -> std::uint8_t& { return frame[static_cast<std::size_t>(y) * 640 + x]; };
  for (int x = 63; x < 640; ++x) at(x, 431) = 15;
  for (int y = 0; y <= 431; ++y) at(63, y) = 15;
  // Integer division steps the line from row 431 at x = 65 up to row 132 at x = 624 (559 * 300 /
  // 560 = 299).
  for (int x = 65; x < 625; ++x) at(x, 431 - (x - 65) * 300 / 560) = 15;
  // The last mark, k = 20, starts at 623 and ends at 635, inside the 640 columns.
  for (int k = 0; k <= 20; ++k)
    for (int y = 435; y < 443; ++y)
      for (int x = 63 + 28 * k; x < 63 + 28 * k + 14; x += 2) at(x, y) = 3;
  return frame;
}

}  // namespace benchsupport
