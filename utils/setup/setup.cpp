// SPDX-License-Identifier: GPL-2.0-or-later
// gainchart-setup DIR: copies the driver, font and kit data files of this
// installation (<exe dir>/../share/gainchart, the build tree alike) into DIR,
// so that gainplot and normchart run there once "gbw.cfg" and "evday.dat"
// are added. A file in DIR that differs from ours is kept unless --force.
// DIR is looked at once, walked as the writers walk their folders
// (platform/runtime/replace_file.h), and every file is reached through it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/runtime/executable.h"
#include "platform/runtime/options.h"
#include "platform/runtime/replace_file.h"

namespace {

namespace fs = std::filesystem;

// Lists the regular files of the installation's share folder, makes the target folder if needed,
// and settles each name in turn: compare, then skip, keep or copy. The result of each goes into
// one shared Outcome, which main prints at the end, so a file that fails does not stop those after
// it. The exit status follows from the same lists: 1 when a file was kept or failed, and also when
// there is nothing to copy or no folder to copy into.
enum ExitCode { ExitDone = 0, ExitIncomplete = 1, ExitUsage = 2 };

constexpr const char* Usage =
    "usage: gainchart-setup [--force] DIR\n"
    "Copies the driver, font and chart kit files into DIR. See gainchart-setup(1).\n";

// The ".." is resolved on the text alone, so a program in /opt/g/bin gives /opt/g/share/gainchart.
// An unknown program folder gives an empty path, which then lists no files and ends in main's "no
// data files" message.
fs::path ShareFolder() {
  const std::string bin = platform::ExecutableFolder();
  if (bin.empty()) return {};
  return (fs::path(bin) / ".." / "share" / "gainchart").lexically_normal();
}

// Every regular file of the share folder, by name.
std::vector<std::string> DataFiles(const fs::path& share) {
  std::vector<std::string> names;
  std::error_code ec;
  // The error_code forms keep a missing or unreadable folder from throwing; it simply yields no
  // names.
  for (fs::directory_iterator it(share, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec)) names.push_back(it->path().filename().string());
  // Directory order is unspecified; sorting keeps the copying and the printed lists in a steady
  // order.
  std::sort(names.begin(), names.end());
  return names;
}

// Our file and `name` in the folder held. Only a regular file can hold our
// bytes: a pipe or device there is never read, and opened without waiting
// (the open of a pipe would wait for a writer for ever).
bool SameBytes(const fs::path& a, const platform::HeldFolder& dir, const std::string& name) {
  std::FILE* fa = std::fopen(a.c_str(), "rb");
  int b = fa ? ::openat(dir.fd(), name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC) : -1;
  struct stat st {};
  if (b >= 0 && (::fstat(b, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(b);
    b = -1;
  }
  std::FILE* fb = b >= 0 ? ::fdopen(b, "rb") : nullptr;
  if (b >= 0 && !fb) ::close(b);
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

// Through a fresh file and a rename (platform/runtime/replace_file.h): a
// link or a file in use is replaced, never written through. False with the
// step and the reason.
bool CopyIn(const fs::path& from, const platform::HeldFolder& dir, const std::string& name, std::string& why) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (in < 0 || ::fstat(in, &st) != 0) {
    why = from.string() + ": opening it: " + std::strerror(errno);
    if (in >= 0) ::close(in);
    return false;
  }
  platform::ReplaceOptions options;
  options.links = platform::LinkPolicy::ReplaceName;
  options.owner = platform::OwnerPolicy::KeepWherePermitted;
  options.new_mode = st.st_mode & 0777;  // as a copy has; the umask applies
  platform::FileReplacement file;
  platform::FileError error;
  const bool ok = file.Begin(dir, name, options, error) &&
                  platform::CopyKeepingHoles(in, file.fd(), st.st_size, dir.PathOf(name), error) && file.Commit(error);
  ::close(in);
  if (!ok) why = error.Text();
  return ok;
}

// "gbw.cfg" and "evday.dat" as the programs find them: names ignoring case.
bool HasIgnoringCase(const platform::HeldFolder& dir, const std::string& name) {
  auto lower = [](std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
  };
  bool found = false;
  platform::ForEachEntry(dir.fd(), [&](const char* entry) { found = found || lower(entry) == name; });
  return found;
}

// PlaceFile puts each name into exactly one of the first five lists.
struct Outcome {
  std::vector<std::string> copied, present, replaced, kept, failed;
  std::vector<std::string> reasons;  // one line for each failed file
};

void PlaceFile(const fs::path& share, const platform::HeldFolder& dir, const std::string& name, bool force,
               Outcome& o) {
  const fs::path ours = share / name;
  struct stat st {};
  const bool exists = ::fstatat(dir.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (exists && SameBytes(ours, dir, name)) return o.present.push_back(name);
  if (exists && !force) return o.kept.push_back(name);
  std::string why;
  if (!CopyIn(ours, dir, name, why)) {
    o.reasons.push_back(why);
    return o.failed.push_back(name);
  }
  (exists ? o.replaced : o.copied).push_back(name);
}

// DIR, made where missing, held from here on. A link on its way that
// another user could have placed is refused: then nothing is copied.
bool OpenDir(const std::string& path, platform::HeldFolder& dir) {
  platform::FileError error;
  if (platform::OpenFolder(path, dir, error, true)) return true;
  if (error.code == 0) std::fprintf(stderr, "gainchart-setup: %s; nothing copied\n", error.Text().c_str());
  else
    std::fprintf(stderr, "gainchart-setup: %s is not a folder and cannot be made one: %s\n", path.c_str(),
                 error.Reason().c_str());
  return false;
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
      std::fputs(platform::VersionText("gainchart-setup").c_str(), stdout);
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
  const std::string shown = dirs[0];
  platform::HeldFolder dir;
  if (!OpenDir(shown, dir)) return ExitIncomplete;

  Outcome o;
  for (const std::string& name : names) PlaceFile(share, dir, name, force, o);
  std::printf("data files from %s into %s\n", share.c_str(), shown.c_str());
  Say("copied", o.copied);
  Say("already there", o.present);
  Say("replaced (--force)", o.replaced);
  Say("kept, differ from ours (--force replaces them)", o.kept);
  Say("could not be copied", o.failed);
  for (const std::string& why : o.reasons) std::fprintf(stderr, "gainchart-setup: cannot copy %s\n", why.c_str());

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
