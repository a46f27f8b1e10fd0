// SPDX-License-Identifier: GPL-2.0-or-later
#include "bench/bench_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace benchsupport {

namespace fs = std::filesystem;

namespace {

// Gives benchmarks a scratch working folder, keeping one temporary folder for each font choice.
// The first request for a choice creates and fills its folder; later ones only change into it
// again. An exit handler deletes whatever was created.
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
  std::string& folder = Folders[stroked_fonts];
  if (folder.empty()) {
    std::string pattern = (fs::temp_directory_path() / "gainchart-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    // Both slots are empty only until the first folder is recorded, so the handler is registered
    // once; this test must stay ahead of the assignment below.
    if (Folders[0].empty() && Folders[1].empty()) std::atexit(RemoveFolders);
    folder = pattern;
    CopyAll(GAINCHART_SAMPLE_DIR, folder, stroked_fonts);
    // Copied second, so a share file replaces a sample file of the same name.
    CopyAll(GAINCHART_SHARE_DIR, folder, stroked_fonts);
  }
  std::error_code ec;
  fs::current_path(folder, ec);
  if (ec) {
    std::fprintf(stderr, "%s: %s\n", folder.c_str(), ec.message().c_str());
    std::exit(1);
  }
  return folder;
}

}  // namespace benchsupport
