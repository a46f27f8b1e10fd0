// SPDX-License-Identifier: GPL-2.0-or-later
#include "utils/csv/diary.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "diary/diary_format.h"
#include "platform/runtime/dosfile.h"
#include "platform/runtime/replace_file.h"
#include "utils/csv/csv_table.h"
#include "utils/csv/folder_lock.h"
#include "utils/csv/real6_text.h"

namespace gaincsv {

namespace fs = std::filesystem;
namespace dos = platform::dos;
using diary::RecordSize;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr const char* RecordFile = "evday.dat";
constexpr const char* SettingsFile = "gbw.cfg";

// The name under which the programs find `name` here (DOS names ignore case).
std::string ExistingName(const char* name) { return dos::ResolveName(name); }
bool Exists(const std::string& name) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(name, ec));
}

void Say(const std::string& line) { std::fprintf(stderr, "gainchart-csv: %s\n", line.c_str()); }

// Under the folder's lock: the temporary files a killed writer left.
void RemoveStale(int folder, std::initializer_list<std::string> names) {
  for (const std::string& name : names) platform::RemoveStaleTemporaries(folder, name);
}

struct OpenFile {
  int fd = -1;
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
};

// Whether two open files hold the same bytes (read a piece at a time: a
// diary may be large and sparse). Unknown, with the reason in `code`, where
// either cannot be read (0 where one is no regular file): nothing may be
// decided then.
enum class Sameness { Same, Differ, Unknown };
Sameness SameContent(int a, int b, int& code) {
  struct stat sa {
  }, sb{};
  if (::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0) return code = errno, Sameness::Unknown;
  if (!S_ISREG(sa.st_mode) || !S_ISREG(sb.st_mode)) return code = 0, Sameness::Unknown;
  if (sa.st_size != sb.st_size) return Sameness::Differ;
  std::vector<char> pa(65536), pb(65536);
  for (off_t at = 0; at < sa.st_size;) {
    const ssize_t na = ::pread(a, pa.data(), pa.size(), at), nb = ::pread(b, pb.data(), pb.size(), at);
    if (na <= 0 || nb <= 0) return code = na < 0 || nb < 0 ? errno : EIO, Sameness::Unknown;
    if (na != nb || !std::equal(pa.begin(), pa.begin() + na, pb.begin())) return Sameness::Differ;
    at += na;
  }
  return Sameness::Same;
}

// An update that was stopped (a kill, a crash, a power cut) after it set the
// older backup aside left it under a kept name. Its diary is put in place
// only once its new backup, a copy of the diary as it was read, has the
// backup's name, and that diary always differs from the copy (an update
// writes only when a record changes). So where the diary is still the file
// that update read (the inode its kept name carries, though another program
// may have written into it since), where there is no backup, or where the
// backup is byte for byte the diary, the diary was not replaced, and the
// older backup goes back over the copy; otherwise the update went through,
// and the kept file is the generation it replaced. False, with the reason,
// when the older backup cannot be put back or dropped.
bool RecoverBackup(int folder, const std::string& name, const std::string& backup, uid_t owner, std::string& why) {
  const std::string bak_name = name + ".bak";
  for (const std::string& kept : platform::KeptAside(folder, bak_name, owner)) {
    OpenFile diary, bak;
    diary.fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    bak.fd = ::openat(folder, bak_name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (diary.fd < 0) return true;                          // no diary: nothing to decide by, the kept file stays
    const bool bak_is_link = bak.fd < 0 && errno == ELOOP;  // O_NOFOLLOW met a link: not a file to compare
    if (bak.fd < 0 && errno != ENOENT && !bak_is_link) {
      why = backup + ": looking at it: " + std::strerror(errno);
      return false;
    }
    struct stat now {};
    const std::uint64_t mark = platform::KeptMark(bak_name, kept);
    const bool same_diary = mark != 0 && ::fstat(diary.fd, &now) == 0 && now.st_ino == mark;
    int code = 0;
    const Sameness same = same_diary    ? Sameness::Same
                          : bak_is_link ? Sameness::Unknown
                          : bak.fd < 0  ? Sameness::Same
                                        : SameContent(diary.fd, bak.fd, code);
    if (same == Sameness::Unknown) {
      // A read that failed is no proof that the update went through.
      why = backup + (code ? ": comparing it with " + name + ": " + std::strerror(code)
                           : ": it is not a regular file, so it cannot be compared with " + name);
      return false;
    }
    platform::FileError error;
    const bool not_replaced = same == Sameness::Same;
    if (!not_replaced && platform::DropKept(folder, kept, error)) continue;
    if (not_replaced && platform::PutKeptBack(folder, kept, bak_name, error)) {
      std::printf("%s: the older backup, which an update that was stopped had set aside, is back in place\n",
                  backup.c_str());
      continue;
    }
    why = backup + ": " + error.Reason();
    return false;
  }
  return true;
}

bool SameBytes(const std::string& name, const Bytes& bytes) {
  OpenFile file;  // not blocking, not through a link: only a regular file is compared
  file.fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat st {};
  if (file.fd < 0 || ::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::size_t>(st.st_size) != bytes.size())
    return false;
  Bytes there(bytes.size() + 1);
  std::size_t n = 0;
  while (n < there.size()) {
    const ssize_t got = ::pread(file.fd, there.data() + n, there.size() - n, static_cast<off_t>(n));
    if (got <= 0) break;
    n += static_cast<std::size_t>(got);
  }
  return n == bytes.size() && std::equal(bytes.begin(), bytes.end(), there.begin());
}

// A new file that must not exist yet, written whole and synced.
bool PrepareNew(platform::FileReplacement& file, const char* name, const Bytes& bytes, platform::FileError& error) {
  platform::ReplaceOptions options;
  options.must_not_exist = true;
  options.new_mode = 0600;  // a private diary
  return file.Begin(name, options, error) && file.Write(bytes.data(), bytes.size(), error) && file.Seal(error);
}

Bytes SettingsText(const NewSettings& s, int day_count) {
  const std::string text = diary::FormatSettings(s.driver, FormatReal6(s.base), day_count);
  return Bytes(text.begin(), text.end());
}

}  // namespace

namespace {

// Which of the files import would write exist already; false (after saying
// so) when one would be overwritten. A gbw.cfg that holds what this would
// write counts as written: a retry of an import that was stopped after its
// first file then completes.
bool NothingInTheWay(const std::optional<NewSettings>& settings, const Bytes& config, bool& have_config) {
  bool refused = false;
  have_config = false;
  for (const char* name : {RecordFile, SettingsFile}) {
    if (name == SettingsFile && !settings) continue;
    const std::string existing = ExistingName(name);
    if (!Exists(existing)) continue;
    if (name == SettingsFile && existing == name && SameBytes(existing, config)) {
      have_config = true;
      continue;
    }
    Say(existing + " exists already; nothing written (update changes the weights of an existing " + RecordFile + ")");
    refused = true;
  }
  return !refused;
}

}  // namespace

int ImportDiary(const WeightTable& table, const std::optional<NewSettings>& settings) {
  Bytes records(RecordSize * static_cast<std::size_t>(table.last_day + 1), 0);
  for (int day = 1; day <= table.last_day; ++day)  // record 0 and all bytes after each weight are zero
    if (table.given[day]) diary::PutWeight(records, day, table.weight[day]);
  const Bytes config = settings ? SettingsText(*settings, table.last_day) : Bytes();
  bool have_config = false;
  // Looked at before the lock (a refusal leaves no lock file) and again under it.
  if (!NothingInTheWay(settings, config, have_config)) return ExitFileProblem;
  FolderLock lock;
  std::string why;
  if (!lock.Take(".", why)) {
    Say(why + "; nothing written");
    return ExitFileProblem;
  }
  if (!NothingInTheWay(settings, config, have_config)) return ExitFileProblem;
  RemoveStale(AT_FDCWD, {RecordFile, SettingsFile});

  platform::FileReplacement record_file, settings_file;
  platform::FileError error;
  const bool config_due = settings && !have_config;
  // gbw.cfg first: without evday.dat, an import is not done.
  if ((config_due && !PrepareNew(settings_file, SettingsFile, config, error)) ||
      !PrepareNew(record_file, RecordFile, records, error) || (config_due && !settings_file.PutInPlace(error))) {
    // A gbw.cfg put in place whose folder then could not be synced goes
    // again: without evday.dat the import is not done.
    platform::FileError undo;
    const bool undone = !settings_file.placed() || settings_file.Unplace(undo);
    Say("cannot write " + error.Text() + (undone ? "; nothing written" : "; " + undo.Text()));
    return ExitFileProblem;
  }
  if (!record_file.PutInPlace(error)) {
    // In place but not synced: both files are there, and the message says
    // they may not survive a crash.
    if (record_file.placed()) {
      Say("cannot write " + error.Text());
      return ExitFileProblem;
    }
    platform::FileError undo;
    const bool undone = !config_due || settings_file.Unplace(undo);
    Say("cannot write " + error.Text() + (undone ? "; nothing written" : "; " + undo.Text()));
    return ExitFileProblem;
  }
  std::printf("wrote %s with %d days%s\n", RecordFile, table.last_day, settings ? " and gbw.cfg" : "");
  return ExitDone;
}

namespace {

// The weights the CSV gives, as writes into the file: where, what, and the
// length the file gets (a record past the end is completed with zeros).
struct Patch {
  off_t at = 0;
  platform::Real6 weight{};
};

struct UpdatePlan {
  std::vector<Patch> patches;
  off_t length = 0;
  int changed = 0;
};

bool PlanUpdate(int fd, off_t size, const WeightTable& table, UpdatePlan& plan, int& read_error) {
  plan.length = size;
  for (int day = 1; day <= table.last_day; ++day) {
    if (!table.given[day]) continue;
    const auto at = static_cast<off_t>(diary::RecordOffset(day));
    const platform::Real6& weight = table.weight[day];
    platform::Real6 now{};
    const off_t weight_end = at + static_cast<off_t>(weight.size());
    if (plan.length < weight_end) {  // a torn record keeps the bytes it has, the rest are zeros
      plan.length = at + static_cast<off_t>(RecordSize);
      plan.patches.push_back({at, weight});
      ++plan.changed;
      continue;
    }
    const ssize_t got = ::pread(fd, now.data(), now.size(), at);
    if (got != static_cast<ssize_t>(now.size())) return (read_error = got < 0 ? errno : EIO), false;
    if (!diary::WeightChanges(now, weight)) continue;
    plan.patches.push_back({at, weight});
    ++plan.changed;
  }
  return true;
}

// The old file copied (holes kept), then the changed weights written in.
bool WriteUpdated(platform::FileReplacement& out, int old_fd, off_t size, const UpdatePlan& plan,
                  platform::FileError& error) {
  if (!platform::CopyKeepingHoles(old_fd, out.fd(), size, out.name(), error)) return false;
  if (plan.length > size && !out.Resize(plan.length, error)) return false;
  for (const Patch& p : plan.patches)
    if (!out.WriteAt(p.weight.data(), p.weight.size(), p.at, error)) return false;
  return true;
}

// Whether the old file, through its descriptor, is no longer as it was
// read: another program wrote it in place (in the moment between the last
// look and the rename, or after).
bool WrittenMeanwhile(int fd, const struct stat& read) {
  struct stat now {};
  const auto same = [](const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
  // Not the change time: the rename itself, unlinking the old file, sets it.
  return ::fstat(fd, &now) != 0 || now.st_size != read.st_size || !same(now.st_mtim, read.st_mtim);
}

// Another program's late change, kept beside the updated diary under a name
// of its own: "evday.dat.other", then "evday.dat.other2" to "...other9".
std::string OtherSuffix(int n) { return ".other" + (n == 1 ? std::string() : std::to_string(n)); }
constexpr int MaxOthers = 9;

struct LateChange {
  const char* how;         // what the other program did
  const char* without;     // what the updated diary lacks
  const char* kept_holds;  // what the kept file holds
};
constexpr LateChange WrittenInPlace{"written", "that write", "that write without this update"};
constexpr LateChange RenamedOver{"replaced", "that change", "the file that program put there"};

int SayLateChange(const LateChange& change, const std::string& shown, const std::string& backup,
                  const std::string& kept, const std::string& not_kept) {
  const std::string said = shown + " was " + change.how +
                           " by another program while this update put its new file in place: " + shown +
                           " holds this update without " + change.without;
  if (kept.empty()) Say(said + ", which could not be kept: " + not_kept);
  else
    Say(said + ", " + kept + " holds " + change.kept_holds + ", and " + backup +
        " holds the diary as it was before both" + not_kept);
  return ExitFileProblem;
}

// Where the diary went in by a swap: the file the swap took out of its
// name (the old one with that write, or another program's own) is renamed
// to the kept name, and the folder synced for both. One that cannot be
// kept stays under its temporary name: removing it would lose it for good.
int KeepSwappedOut(platform::FileReplacement& fresh, platform::FileReplacement& bak, const std::string& path,
                   const std::string& shown, const std::string& backup, const LateChange& change) {
  platform::FileError error;
  std::string kept;
  for (int n = 1; n <= MaxOthers && kept.empty(); ++n) {
    if (fresh.KeepOldAs(fresh.name() + OtherSuffix(n), error)) kept = path + OtherSuffix(n);
    else if (error.code != EEXIST) break;
  }
  platform::FileError sync;
  const bool synced = fresh.SyncFolder(sync);
  if (synced) bak.DropOld();
  const std::string unsynced = synced ? "" : " (" + sync.Reason() + ")";
  return SayLateChange(change, shown, backup, kept, kept.empty() ? error.Text() + unsynced : unsynced);
}

// Where no swap kept it: the old file with that write, copied from the
// descriptor it was read by.
int CopyTheirs(int old_fd, const platform::HeldFolder& folder, const std::string& name, const std::string& shown,
               const std::string& backup) {
  const std::string path = folder.PathOf(name);
  platform::FileError error;
  struct stat now {};
  if (::fstat(old_fd, &now) != 0) error = {path, "looking at the old file", errno, {}};
  for (int n = 1; n <= MaxOthers && error.step.empty(); ++n) {
    struct stat there {};
    if (::fstatat(folder.fd(), (name + OtherSuffix(n)).c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0) continue;
    platform::FileReplacement other;
    platform::ReplaceOptions options;
    options.must_not_exist = true;
    options.like = old_fd;
    if (!other.Begin(folder, name + OtherSuffix(n), options, error) ||
        !platform::CopyKeepingHoles(old_fd, other.fd(), now.st_size, path + OtherSuffix(n), error) ||
        !other.Commit(error))
      break;
    return SayLateChange(WrittenInPlace, shown, backup, path + OtherSuffix(n), "");
  }
  return SayLateChange(
      WrittenInPlace, shown, backup, "",
      error.step.empty() ? path + OtherSuffix(1) + " to " + path + OtherSuffix(MaxOthers) + " exist" : error.Text());
}

}  // namespace

int UpdateDiary(const WeightTable& table) {
  const std::string shown = ExistingName(RecordFile);
  // A link is followed where it may be: the file it points to is updated,
  // and its backup and the lock live beside that file. Its folder is held
  // from here on: everything below is done through it.
  platform::HeldFolder folder;
  std::string name;
  platform::FileError error;
  if (!platform::FindFileToReplace(shown, folder, name, error)) {
    Say(error.Text() + "; not changed");
    return ExitFileProblem;
  }
  struct stat st {};
  if (::fstatat(folder.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
    Say(std::string("no ") + RecordFile + " here to update (import makes a new one)");
    return ExitFileProblem;
  }
  if ((st.st_mode & S_IWUSR) == 0) {
    Say(shown + " is read-only; not changed");
    return ExitFileProblem;
  }
  const std::string path = folder.PathOf(name), backup = path + ".bak";
  FolderLock lock;
  std::string why;
  if (!lock.Take(folder.fd(), folder.path(), why)) {
    Say(why + "; " + shown + " not changed");
    return ExitFileProblem;
  }
  // Before anything else, as a database recovers its journal: what a
  // stopped update left.
  if (!RecoverBackup(folder.fd(), name, backup, st.st_uid, why)) {
    Say(why + "; " + shown + " not changed");
    return ExitFileProblem;
  }
  RemoveStale(folder.fd(), {name, name + ".bak"});

  OpenFile old;
  // Not blocking: a pipe put at the name since it was looked at would
  // otherwise hold the update here; it is refused as not a regular file.
  old.fd = ::openat(folder.fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (old.fd < 0 || ::fstat(old.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    Say(path + ": opening it: " + std::strerror(old.fd < 0 ? errno : EINVAL) + "; not changed");
    return ExitFileProblem;
  }
  const struct stat read = st;
  UpdatePlan plan;
  int read_error = 0;
  if (!PlanUpdate(old.fd, st.st_size, table, plan, read_error)) {
    Say(path + ": reading it: " + std::strerror(read_error) + "; not changed");
    return ExitFileProblem;
  }
  if (plan.changed == 0) {
    std::printf("%s already holds these weights: nothing written\n", shown.c_str());
    return ExitDone;
  }

  // Both files are made and synced before either goes into place; the
  // backup goes first, so every moment has a whole old file. The diary is
  // looked at first: one that cannot be replaced (a mount point, an
  // immutable file) is refused before anything is written.
  platform::FileReplacement bak, fresh;
  platform::ReplaceOptions fresh_options;
  fresh_options.like = old.fd;  // its owner, mode, access list and attributes, from the file read
  if (!fresh.Begin(folder, name, fresh_options, error)) {
    Say("cannot write " + error.Text() + "; " + shown + " is as it was");
    return ExitFileProblem;
  }
  platform::ReplaceOptions bak_options;
  bak_options.links = platform::LinkPolicy::ReplaceName;  // links to an older backup keep it
  bak_options.like = old.fd;                              // as private as the diary
  if (!bak.Begin(folder, name + ".bak", bak_options, error) ||
      !platform::CopyKeepingHoles(old.fd, bak.fd(), st.st_size, backup, error) || !bak.Seal(error)) {
    Say("cannot keep the old file as " + error.Text() + "; " + shown + " not changed");
    return ExitFileProblem;
  }
  if (!WriteUpdated(fresh, old.fd, st.st_size, plan, error) || !fresh.Seal(error)) {
    Say("cannot write " + error.Text() + "; " + shown + " is as it was");
    return ExitFileProblem;
  }
  if (!fresh.StillHolds(read, error)) {
    Say(error.Text() + "; nothing written" + (error.code ? "" : " (run the update again)"));
    return ExitFileProblem;
  }
  // The older backup stays under a temporary name until the diary's own
  // rename has succeeded, and goes back where it fails.
  const auto put_back = [&](const std::string& said) {
    platform::FileError back;
    Say(said + (bak.PutOldBack(back) ? "" : "; " + back.Text()));
    return ExitFileProblem;
  };
  // The kept name carries the diary's inode: after a crash, a diary still
  // at that inode was not replaced, whatever was written into it since.
  if (!bak.PutInPlaceKeepingOld(error, read.st_ino))
    return put_back("cannot keep the old file as " + error.Text() + "; " + shown + " not changed");
  if (!fresh.StillHolds(read, error))
    return put_back(error.Text() + "; nothing written" + (error.code ? "" : " (run the update again)"));
  // By a swap where the file system can: what the name held is then looked
  // at, as another program may have renamed its own file there, or written
  // the old one in place, meanwhile.
  if (!fresh.SwapIntoPlace(error)) return put_back("cannot write " + error.Text() + "; " + shown + " is as it was");
  // The older backup goes only once the new diary is on the disk: until
  // then a crash may yet take the rename back.
  struct stat out {};
  if (fresh.Replaced(out)) {
    if (out.st_dev != read.st_dev || out.st_ino != read.st_ino)
      return KeepSwappedOut(fresh, bak, path, shown, backup, RenamedOver);
    if (WrittenMeanwhile(old.fd, read)) return KeepSwappedOut(fresh, bak, path, shown, backup, WrittenInPlace);
  }
  fresh.DropOld();
  if (!fresh.SyncFolder(error)) {
    Say(error.Text());  // in place, but it may not survive a crash
    return ExitFileProblem;
  }
  bak.DropOld();
  if (WrittenMeanwhile(old.fd, read)) return CopyTheirs(old.fd, folder, name, shown, backup);
  std::printf("updated %s: %d record%s changed; the old file is kept as %s\n", shown.c_str(), plan.changed,
              plan.changed == 1 ? "" : "s", backup.c_str());
  return ExitDone;
}

}  // namespace gaincsv
