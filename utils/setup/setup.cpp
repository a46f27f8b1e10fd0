// gainchart-setup DIR: copies the driver, font and kit data files of this
// installation (<exe dir>/../share/gainchart, the build tree alike) into DIR,
// so that gainplot and normchart run there once "gbw.cfg" and "evday.dat"
// are added. A file in DIR that differs from ours is kept unless --force.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

enum ExitCode { ExitDone = 0, ExitIncomplete = 1, ExitUsage = 2 };

constexpr const char* Usage =
    "usage: gainchart-setup [--force] DIR\n"
    "Copies the driver, font and chart kit files into DIR. See gainchart-setup(1).\n";

fs::path ShareFolder() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return (exe.parent_path() / ".." / "share" / "gainchart").lexically_normal();
}

// Every regular file of the share folder, by name.
std::vector<std::string> DataFiles(const fs::path& share) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(share, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec)) names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool SameBytes(const fs::path& a, const fs::path& b) {
  std::FILE* fa = std::fopen(a.c_str(), "rb");
  std::FILE* fb = fa ? std::fopen(b.c_str(), "rb") : nullptr;
  bool same = fa && fb;
  while (same) {
    char ba[8192], bb[8192];
    const std::size_t na = std::fread(ba, 1, sizeof ba, fa), nb = std::fread(bb, 1, sizeof bb, fb);
    same = na == nb && std::equal(ba, ba + na, bb) && !std::ferror(fa) && !std::ferror(fb);
    if (na == 0) break;
  }
  if (fa) std::fclose(fa);
  if (fb) std::fclose(fb);
  return same;
}

// Through a fresh name and a rename: a link or a file in use is replaced,
// never written through.
bool CopyIn(const fs::path& from, const fs::path& to) {
  std::random_device random;
  std::string name = ".";  // built in steps: GCC 12 warns wrongly on "." + string at -O3
  name += to.filename().string();
  name += ".new-" + std::to_string(random());
  const fs::path temp = to.parent_path() / name;
  std::error_code ec;
  fs::copy_file(from, temp, fs::copy_options::none, ec);
  if (!ec) fs::rename(temp, to, ec);
  if (ec) fs::remove(temp, ec);
  return !ec;
}

// "gbw.cfg" and "evday.dat" as the programs find them: names ignoring case.
bool HasIgnoringCase(const fs::path& dir, const std::string& name) {
  auto lower = [](std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
  };
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (lower(it->path().filename().string()) == name) return true;
  return false;
}

struct Outcome {
  std::vector<std::string> copied, present, replaced, kept, failed;
};

void PlaceFile(const fs::path& share, const fs::path& dir, const std::string& name, bool force, Outcome& o) {
  const fs::path ours = share / name, theirs = dir / name;
  std::error_code ec;
  const bool exists = fs::exists(fs::symlink_status(theirs, ec));
  if (exists && SameBytes(ours, theirs)) return o.present.push_back(name);
  if (exists && !force) return o.kept.push_back(name);
  if (!CopyIn(ours, theirs)) return o.failed.push_back(name);
  (exists ? o.replaced : o.copied).push_back(name);
}

void Say(const char* what, const std::vector<std::string>& names) {
  if (names.empty()) return;
  std::printf("%s:", what);
  for (const std::string& n : names) std::printf(" %s", n.c_str());
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  bool force = false;
  std::vector<std::string> dirs;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(Usage, stdout);
      return ExitDone;
    }
    if (arg == "--version") {
      std::puts("gainchart-setup " GAINCHART_VERSION);
      return ExitDone;
    }
    if (arg == "--force") {
      force = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "gainchart-setup: unknown option %s\n%s", arg.c_str(), Usage);
      return ExitUsage;
    } else {
      dirs.push_back(arg);
    }
  }
  if (dirs.size() != 1) {
    std::fputs(Usage, stderr);
    return ExitUsage;
  }

  const fs::path share = ShareFolder();
  const std::vector<std::string> names = DataFiles(share);
  if (names.empty()) {
    std::fprintf(stderr, "gainchart-setup: no data files in %s\n", share.c_str());
    return ExitIncomplete;
  }
  const fs::path dir = dirs[0];
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (!fs::is_directory(dir, ec)) {
    std::fprintf(stderr, "gainchart-setup: %s is not a folder and cannot be made one\n", dir.c_str());
    return ExitIncomplete;
  }

  Outcome o;
  for (const std::string& name : names) PlaceFile(share, dir, name, force, o);
  std::printf("data files from %s into %s\n", share.c_str(), dir.c_str());
  Say("copied", o.copied);
  Say("already there", o.present);
  Say("replaced (--force)", o.replaced);
  Say("kept, differ from ours (--force replaces them)", o.kept);
  Say("could not be copied", o.failed);

  std::vector<std::string> lacking;
  if (!HasIgnoringCase(dir, "gbw.cfg")) lacking.push_back("gbw.cfg");
  if (!HasIgnoringCase(dir, "evday.dat")) lacking.push_back("evday.dat");
  if (lacking.empty()) {
    std::printf("the folder holds gbw.cfg and evday.dat too\n");
  } else {
    Say("still lacking (the diary's files; gainchart-csv import can make them)", lacking);
    std::printf("gainplot needs them; normchart does not\n");
  }
  return o.kept.empty() && o.failed.empty() ? ExitDone : ExitIncomplete;
}
