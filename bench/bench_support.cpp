#include "bench/bench_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace benchsupport {

namespace fs = std::filesystem;

namespace {

void CopyAll(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(from, ec))
    if (entry.is_regular_file())
      fs::copy_file(entry.path(), to / entry.path().filename(), fs::copy_options::overwrite_existing, ec);
}

void RemoveFolder();
std::string Folder;
void RemoveFolder() {
  std::error_code ec;
  fs::remove_all(Folder, ec);
}

}  // namespace

const std::string& EnterRunFolder() {
  if (Folder.empty()) {
    std::string pattern = (fs::temp_directory_path() / "gainchart-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    Folder = pattern;
    std::atexit(RemoveFolder);
    CopyAll(GAINCHART_SAMPLE_DIR, Folder);
    CopyAll(GAINCHART_SHARE_DIR, Folder);
  }
  std::error_code ec;
  fs::current_path(Folder, ec);
  if (ec) {
    std::fprintf(stderr, "%s: %s\n", Folder.c_str(), ec.message().c_str());
    std::exit(1);
  }
  return Folder;
}

}  // namespace benchsupport
