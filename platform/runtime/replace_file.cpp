// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/runtime/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/openat2.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <sys/random.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace platform {

namespace {

// openat is variadic, so its address does not fit the member of FileCalls; this wrapper has the
// fixed signature.
int RealOpenat(int dir, const char* name, int flags, mode_t mode) { return ::openat(dir, name, flags, mode); }

FileCalls Calls = FileCalls::Real();

constexpr int MaxLinksFollowed = 40;  // as the kernel's own limit
constexpr int TempAttempts = 64;
constexpr std::size_t RandomHexDigits = 12;
constexpr std::size_t MaxStemName = 200;   // a temporary name stays under NAME_MAX
constexpr std::size_t MaxMarkDigits = 16;  // a 64-bit number in hex
constexpr const char* AfterRename = "syncing the folder after the rename";

std::string TempStem(const std::string& name) { return TempPrefix + name.substr(0, MaxStemName) + "."; }
std::string KeptStem(const std::string& name) { return KeptPrefix + name.substr(0, MaxStemName) + "."; }

std::string RandomHex() {
  unsigned char bytes[RandomHexDigits / 2] = {};
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    // No entropy source: O_EXCL still makes the name ours, only guessable.
    static unsigned counter = 0;
    // The counter makes a second attempt in the same process give another name, which the retry
    // loop in Begin relies on.
    const unsigned long mix = static_cast<unsigned long>(::getpid()) * 2654435761u + ++counter;
    std::memcpy(bytes, &mix, sizeof bytes < sizeof mix ? sizeof bytes : sizeof mix);
  }
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out.push_back(hex[b >> 4]);
    out.push_back(hex[b & 15]);
  }
  return out;
}

// The umask can only be read by setting it, so it is put back at once.
mode_t CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// With an ACL the group bits are its mask, which bounds every entry but the
// owner's: no group or other write bit means no entry lets anyone else write.
bool OthersMayWrite(const struct stat& dir) { return (dir.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

// A symbolic link is followed only where no one but the user running this
// (and root) could have placed it: a link of that user or of root, or any
// link in a folder of that user (or root) that no one else may write.
// Another user's link elsewhere could point at any file the running user
// may write (a member of a group folder at the owner's private notes).
// `dir` is the folder the link is in, looked at through its descriptor.
// `follow` false: the link would be replaced, not followed; the same holds.
bool MayFollow(const struct stat& link, const struct stat& dir, std::string& refusal, bool follow = true,
               const char* what = "file") {
  const uid_t me = ::geteuid();
  if (link.st_uid == me || link.st_uid == 0) return true;
  const bool mine = dir.st_uid == me || dir.st_uid == 0;
  if (mine && !OthersMayWrite(dir)) return true;
  const std::string owner = UserName(link.st_uid);
  refusal =
      "it is a symbolic link made by user " + owner + ", not by you, " +
      (mine ? std::string("in a folder that others can write to") : "in a folder of user " + UserName(dir.st_uid)) +
      (follow ? std::string("; not followed, as it could point at any of your files (if it is meant, put the ") + what +
                    " it points to in its place, or let its owner run this)"
              : "; not replaced (remove it, or let its owner run this)");
  return false;
}

std::string Joined(const std::string& folder, const std::string& name) {
  return folder.empty() || folder == "." ? name : folder == "/" ? "/" + name : folder + "/" + name;
}

long RealOpenat2(int dir, const char* path, open_how* how, std::size_t size) {
#ifdef SYS_openat2
  return ::syscall(SYS_openat2, dir, path, how, size);
#else
  (void)dir, (void)path, (void)how, (void)size;
  return errno = ENOSYS, -1;
#endif
}

// A path walked part by part, each folder opened (O_PATH, never through a
// link) from the descriptor of the one before: what was looked at is what
// is used. A link met is followed only where MayFollow allows it; what it
// names is walked the same way, from the folder the link is in.
class Walk {
 public:
  Walk(const std::string& shown, FileError& error) : shown_(shown), error_(error) {}
  ~Walk() {
    if (at_ >= 0) ::close(at_);
  }
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;

  // Walks `path` from the folder `from` (shown as `from_path`). With
  // `name_last`, the last part is a name in the folder reached (returned in
  // `name`), followed where it is a link only when `follow_last`; without,
  // it is a folder like the others.
  bool Run(int from, const std::string& from_path, const std::string& path, bool name_last, bool follow_last,
           std::string& name) {
    const bool root = !path.empty() && path[0] == '/';
    if (!Open(root ? AT_FDCWD : from, root ? "/" : ".", root ? "/" : from_path)) return false;
    Push(root ? path.substr(1) : path);
    while (!parts_.empty()) {
      if (name_last && parts_.size() == 1) {
        const std::string part = parts_.front();
        parts_.clear();
        // Held from the look on, so that the link judged is the link read.
        const int fd = follow_last ? Calls.openat(at_, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC, 0) : -1;
        struct stat st {};
        if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISLNK(st.st_mode)) {
          const bool followed = Follow(part, fd, st, "file");
          ::close(fd);
          if (!followed) return false;
          followed_ = true;
          continue;
        }
        if (fd >= 0) ::close(fd);
        name = part;
        return true;
      }
      if (Ahead(parts_.size() - (name_last ? 1 : 0))) continue;
      const std::string part = parts_.front();
      parts_.erase(parts_.begin());
      if (!part.empty() && part != "." && !Step(part)) return false;
    }
    return true;
  }
  // Folders missing on the way are made (mode 0777 less the umask), each
  // in the folder held before it.
  void MakeMissing() { make_ = true; }
  // The folder reached (O_PATH), taken by the caller.
  int Take() { return std::exchange(at_, -1); }
  const std::string& path() const { return at_path_; }
  // Whether the name came from a symbolic link.
  bool followed() const { return followed_; }

 private:
  bool Open(int from, const char* name, const std::string& shown) {
    const int fd = Calls.openat(from, name, O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return Failed("opening the folder " + shown, errno);
    if (at_ >= 0) ::close(at_);
    at_ = fd;
    at_path_ = shown;
    return true;
  }
  void Push(const std::string& path) {
    std::vector<std::string> more;
    for (std::size_t from = 0;; from = path.find('/', from) + 1) {
      more.push_back(path.substr(from, path.find('/', from) - from));
      if (path.find('/', from) == std::string::npos) break;
    }
    parts_.insert(parts_.begin(), more.begin(), more.end());
  }
  bool Failed(const std::string& step, int code) {
    error_.step = step;
    error_.code = code;
    return false;
  }
  // The next `count` folders in one call, where the kernel can refuse every
  // link on the way itself; false where one is a link (or the kernel has no
  // such call): they are then taken one by one.
  bool Ahead(std::size_t count) {
    if (no_openat2_ || count < 2) return false;
    std::string rest = parts_[0];
    for (std::size_t i = 1; i < count; ++i) rest += "/" + parts_[i];
    open_how how{};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const long fd = Calls.openat2(at_, rest.c_str(), &how, sizeof how);
    if (fd < 0) {
      // ENOSYS: no such call; EPERM: a filter forbids it; E2BIG, EINVAL: an
      // older form of it.
      if (errno == ENOSYS || errno == EPERM || errno == E2BIG || errno == EINVAL) no_openat2_ = true;
      return false;
    }
    ::close(at_);
    at_ = static_cast<int>(fd);
    at_path_ = Joined(at_path_, rest);
    parts_.erase(parts_.begin(), parts_.begin() + static_cast<std::ptrdiff_t>(count));
    return true;
  }
  // One folder of the path, or a link to follow.
  bool Step(const std::string& part) {
    const std::string shown = Joined(at_path_, part);
    int fd = Calls.openat(at_, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd < 0 && errno == ENOENT && make_) {
      if (::mkdirat(at_, part.c_str(), 0777) != 0 && errno != EEXIST)
        return Failed("making the folder " + shown, errno);
      fd = Calls.openat(at_, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC, 0);
    }
    if (fd < 0) return Failed("opening the folder " + shown, errno);
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 || Failed("looking at the folder " + shown, errno);
    if (ok && S_ISLNK(st.st_mode)) ok = Follow(part, fd, st, "folder");
    else if (ok && !S_ISDIR(st.st_mode)) ok = Failed("opening the folder " + shown, ENOTDIR);
    else if (ok) {
      ::close(at_);
      at_ = fd;
      at_path_ = shown;
      return true;
    }
    ::close(fd);
    return ok;
  }
  // The link `part` of the folder held (`fd` its own O_PATH descriptor):
  // checked, read, and what it names put ahead of the rest.
  bool Follow(const std::string& part, int fd, const struct stat& link, const char* what) {
    const std::string shown = Joined(at_path_, part);
    const std::string about = shown == shown_ ? "" : shown + ": ";
    if (++hops_ > MaxLinksFollowed) return Failed(about + "following its symbolic links", ELOOP);
    struct stat dir {};
    if (::fstat(at_, &dir) != 0) return Failed(about + "looking at the folder of its symbolic link", errno);
    std::string refusal;
    if (!MayFollow(link, dir, refusal, true, what)) return Failed(about + refusal, 0);
    char to[4096];
    const ssize_t n = ::readlinkat(fd, "", to, sizeof to - 1);
    if (n <= 0) return Failed(about + "reading its symbolic link", n < 0 ? errno : ENOENT);
    const std::string target(to, static_cast<std::size_t>(n));
    if (target[0] == '/' && !Open(AT_FDCWD, "/", "/")) return false;
    Push(target[0] == '/' ? target.substr(1) : target);
    return true;
  }

  const std::string& shown_;
  FileError& error_;
  int at_ = -1;
  std::string at_path_;
  std::vector<std::string> parts_;
  int hops_ = 0;
  bool followed_ = false;
  bool no_openat2_ = false;
  bool make_ = false;
};

constexpr const char* AccessList = "system.posix_acl_access";

// A file's extended attributes, read through its descriptor or, without
// one, by its name (never through a link).
struct AttributeSource {
  int fd = -1;
  std::string path;
  ssize_t List(char* out, std::size_t size) const {
    return fd >= 0 ? ::flistxattr(fd, out, size) : ::llistxattr(path.c_str(), out, size);
  }
  ssize_t Get(const char* name, void* out, std::size_t size) const {
    return fd >= 0 ? ::fgetxattr(fd, name, out, size) : ::lgetxattr(path.c_str(), name, out, size);
  }
};

// Asks for the size, then reads; once more if it grew in between.
template <typename Call>
bool ReadGrowing(const Call& call, std::vector<char>& out, int& code) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t size = call(nullptr, 0);
    if (size < 0) return code = errno, false;
    out.resize(static_cast<std::size_t>(size));
    const ssize_t got = call(out.data(), out.size());
    if (got >= 0) {
      out.resize(static_cast<std::size_t>(got));
      return true;
    }
    if (errno != ERANGE) return code = errno, false;
  }
  return code = ERANGE, false;
}

bool ReadAttribute(const AttributeSource& from, const char* name, std::vector<char>& value, int& code) {
  return ReadGrowing([&](char* out, std::size_t size) { return from.Get(name, out, size); }, value, code);
}

bool ListAttributes(const AttributeSource& from, std::vector<char>& names, int& code) {
  return ReadGrowing([&](char* out, std::size_t size) { return from.List(out, size); }, names, code);
}

// The file system's own marks (chattr): 0 where they cannot be read.
int MarksOf(int fd) {
  int flags = 0;
  return ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 ? flags : 0;
}

// Why the rename over `name` would fail, found before anything is written:
// a file mounted over the name, an immutable or append-only file or folder,
// another user's file in a sticky folder. Empty when none holds. The words
// say the reason: no call has failed, so no system message follows them.
std::string Unreplaceable(int dir_fd, const std::string& name, const struct stat& file) {
  struct statx at {
  }, folder{};
  if (::statx(dir_fd, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &at) == 0 &&
      ::statx(dir_fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &folder) == 0 && (at.stx_mask & STATX_MNT_ID) &&
      ((at.stx_attributes & STATX_ATTR_MOUNT_ROOT) || at.stx_mnt_id != folder.stx_mnt_id))
    return "it is a mount point (a file is mounted over its name), which renaming the new file into place cannot "
           "replace (change the file that is mounted there, or unmount it first)";
  const int folder_marks = MarksOf(dir_fd);
  if (folder_marks & (FS_IMMUTABLE_FL | FS_APPEND_FL))
    return std::string("its folder is marked ") + (folder_marks & FS_IMMUTABLE_FL ? "immutable" : "append-only") +
           " (chattr), which forbids renaming the new file into place (chattr -i -a on the "
           "folder lets it change, if it is meant to)";
  const int fd = ::openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  const int marks = fd >= 0 ? MarksOf(fd) : 0;
  if (fd >= 0) ::close(fd);
  if (marks & (FS_IMMUTABLE_FL | FS_APPEND_FL))
    return std::string("it is marked ") +
           (marks & FS_IMMUTABLE_FL ? "immutable (chattr +i)" : "append-only (chattr +a)") +
           ", which forbids renaming the new file into place (chattr -i -a lets it change, if "
           "it is meant to)";
  struct stat dir {};
  const uid_t me = ::geteuid();
  if (::fstat(dir_fd, &dir) == 0 && (dir.st_mode & S_ISVTX) && me != 0 && file.st_uid != me && dir.st_uid != me)
    return "it belongs to user " + UserName(file.st_uid) +
           " in a shared folder whose sticky bit forbids replacing it (let its owner run this)";
  return {};
}

bool IsHex(const char* text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i)
    if (!text[i] || !std::strchr("0123456789abcdef", text[i])) return false;
  return true;
}

// `stem`, RandomHexDigits lower-case hex digits, and where `marked` is
// allowed, a mark: "." and up to MaxMarkDigits more.
bool IsStaleName(const char* entry, const std::string& stem, bool marked = false) {
  if (std::strncmp(entry, stem.c_str(), stem.size()) != 0) return false;
  const char* rest = entry + stem.size();
  const std::size_t length = std::strlen(rest);
  if (length == RandomHexDigits) return IsHex(rest, length);
  const std::size_t mark = length - RandomHexDigits - 1;
  return marked && length > RandomHexDigits + 1 && mark <= MaxMarkDigits && IsHex(rest, RandomHexDigits) &&
         rest[RandomHexDigits] == '.' && IsHex(rest + RandomHexDigits + 1, mark);
}

// Reads and writes go by offset, so neither descriptor's file position matters or moves.
bool CopyByReadWrite(int from, int to, off_t at, off_t end, const std::string& shown, FileError& error) {
  char buffer[65536];
  while (at < end) {
    const std::size_t want = static_cast<std::size_t>(std::min<off_t>(end - at, sizeof buffer));
    const ssize_t got = ::pread(from, buffer, want, at);
    if (got < 0 && errno == EINTR) continue;
    // A read of 0 bytes before `end` means the file shrank. That is no system error, so the code
    // is 0 and Reason() adds no system text.
    if (got <= 0) {
      error = {shown,
               got < 0 ? "reading the old file" : "copying: the old file got shorter while it was read",
               got < 0 ? errno : 0,
               {}};
      return false;
    }
    // pwrite may take only part of the buffer; the loop hands over the rest at the matching
    // offset.
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = Calls.pwrite(to, buffer + done, static_cast<std::size_t>(got - done), at + done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        error = {shown, "writing the copy", put < 0 ? errno : ENOSPC, {}};
        return false;
      }
      done += put;
    }
    at += got;
  }
  return true;
}

// One stretch of data, in the kernel (a reflink where the file system
// shares blocks) or, where it cannot, through a buffer.
bool CopyRange(int from, int to, off_t at, off_t end, const std::string& shown, FileError& error) {
  while (at < end) {
    // The kernel advances the offsets it is given, so it gets copies, and `at` moves only by the
    // count returned.
    off_t in = at, out = at;
    const ssize_t n = Calls.copy_file_range(from, &in, to, &out, static_cast<std::size_t>(end - at), 0);
    if (n > 0) {
      at += n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // These errors mean the kernel cannot copy between these two files, not that the copy went
    // wrong. The fallback starts at `at`, so what is already copied stays.
    if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP))
      return CopyByReadWrite(from, to, at, end, shown, error);
    error = {shown, n < 0 ? "copying" : "copying: the old file got shorter while it was read", n < 0 ? errno : 0, {}};
    return false;
  }
  return true;
}

// Whether a renameat2 failed because the file system (or the kernel) has
// no rename of that kind, rather than for the names given.
bool NoSuchRename(int code) { return code == EINVAL || code == ENOSYS || code == EOPNOTSUPP; }

// A rename that never replaces a file at `to`; where the file system has
// no such rename, a look first (the folder's lock keeps other writers out).
int RenameNoReplace(int dir_fd, const char* from, const char* to) {
  if (Calls.renameat2(dir_fd, from, dir_fd, to, RENAME_NOREPLACE) == 0) return 0;
  if (!NoSuchRename(errno)) return -1;
  struct stat st {};
  if (Calls.fstatat(dir_fd, to, &st, AT_SYMLINK_NOFOLLOW) == 0) return errno = EEXIST, -1;
  if (errno != ENOENT) return -1;
  return Calls.renameat(dir_fd, from, dir_fd, to);
}

// Names of `stem` followed by RandomHexDigits lower-case hex digits (and a
// mark, where `marked`).
template <typename Each>
void ForEachNamed(int dir_fd, const std::string& stem, bool marked, const Each& each) {
  ForEachEntry(dir_fd, [&](const char* entry) {
    if (IsStaleName(entry, stem, marked)) each(entry);
  });
}

}  // namespace

FileCalls FileCalls::Real() {
  return FileCalls{RealOpenat, ::write,   ::pwrite,    ::copy_file_range, ::ftruncate, ::fsync,
                   ::fchown,   ::fchmod,  ::renameat,  ::renameat2,       ::linkat,    ::unlinkat,
                   ::close,    ::fstatat, ::fsetxattr, RealOpenat2};
}

void UseFileCalls(const FileCalls* calls) { Calls = calls ? *calls : FileCalls::Real(); }

std::string UserName(uid_t uid) {
  struct passwd entry {
  }, *found = nullptr;
  char buffer[4096];
  const std::string number = "uid " + std::to_string(uid);
  if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) != 0 || !found) return number;
  return std::string(found->pw_name) + " (" + number + ")";
}

std::string FileError::Reason() const {
  std::string text = step;
  if (code != 0) text += std::string(": ") + std::strerror(code);
  if (!also.empty()) text += " (" + also + ")";
  return text;
}

FileReplacement::~FileReplacement() {
  if (fd_ >= 0) Calls.close(fd_);
  // The name is removed relative to the folder's descriptor, so that descriptor has to be closed
  // last.
  if (!temp_.empty() && !placed_) Calls.unlinkat(dir_fd_, temp_.c_str(), 0);
  // An older file kept aside stays for whoever comes next; the job that
  // kept it either drops it or puts it back.
  if (dir_fd_ >= 0) Calls.close(dir_fd_);
}

// The error is recorded before the clean-up, whose own failure goes only into `also`. It returns
// false so that a caller can fail and return in one statement.
bool FileReplacement::Fail(FileError& error, const std::string& step, int code) {
  error = {shown_, step, code, {}};
  FileError cleanup;
  if (!Abandon(&cleanup)) error.also = cleanup.step + ": " + std::strerror(cleanup.code);
  return false;
}

bool FileReplacement::Abandon(FileError* error) {
  bool ok = true;
  if (fd_ >= 0) Calls.close(fd_);  // nothing of it is kept: its result does not matter
  fd_ = -1;
  // A temporary file that is already gone counts as removed.
  if (!temp_.empty() && !placed_ && Calls.unlinkat(dir_fd_, temp_.c_str(), 0) != 0 && errno != ENOENT) {
    if (error) *error = {shown_, "removing the temporary file " + temp_, errno, {}};
    ok = false;
  }
  // The name is forgotten even when the removal failed, so the destructor does not try a second
  // time.
  temp_.clear();
  return ok;
}

bool FileReplacement::Begin(const std::string& target, const ReplaceOptions& options, FileError& error) {
  options_ = options;
  shown_ = target;
  return BeginAt(AT_FDCWD, ".", target, error);
}

bool FileReplacement::Begin(const HeldFolder& folder, const std::string& name, const ReplaceOptions& options,
                            FileError& error) {
  options_ = options;
  shown_ = folder.PathOf(name);
  return BeginAt(folder.fd(), folder.path(), name, error);
}

bool FileReplacement::BeginAt(int from, const std::string& from_path, const std::string& target, FileError& error) {
  like_fd_ = options_.like;
  have_like_ = like_fd_ >= 0 && ::fstat(like_fd_, &like_) == 0;
  if (like_fd_ >= 0 && !have_like_) return Fail(error, "looking at the file it is made like", errno);
  old_ = {};
  // The file a link points to is the one replaced under KeepLinks; the
  // folders on the way are held as they are walked.
  FileError found{shown_, {}, 0, {}};
  Walk walk(shown_, found);
  const bool follow = options_.links == LinkPolicy::KeepLinks && !options_.must_not_exist;
  if (!walk.Run(from, from_path, target, true, follow, name_)) return Fail(error, found.step, found.code);
  folder_ = walk.path();
  const int held = walk.Take();
  dir_fd_ = Calls.openat(held, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  const int opening = errno;
  ::close(held);
  if (dir_fd_ < 0) return Fail(error, "opening its folder " + folder_, opening);
  // From here on the folder is reached through its descriptor only.
  struct stat st {};
  const bool exists = ::fstatat(dir_fd_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  const int looking = errno;
  if (!exists && walk.followed()) return Fail(error, "its symbolic link points to " + Joined(folder_, name_), looking);
  if (!exists && looking != ENOENT) return Fail(error, "looking at the old file", looking);
  if (exists && options_.must_not_exist) return Fail(error, "it exists already", 0);
  if (exists && S_ISLNK(st.st_mode)) {
    // Replaced, not followed (ReplaceName, or a link put there since the
    // walk): the same rule as for following it.
    struct stat dir {};
    std::string refusal;
    if (::fstat(dir_fd_, &dir) != 0) return Fail(error, "looking at its folder", errno);
    if (!MayFollow(st, dir, refusal, false)) return Fail(error, refusal, 0);
  }
  if (exists && S_ISDIR(st.st_mode)) return Fail(error, "it is a folder", 0);
  if (exists && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return Fail(error, "it is not a regular file", 0);
  if (exists && S_ISREG(st.st_mode) && st.st_nlink > 1 && options_.links == LinkPolicy::KeepLinks)
    return Fail(error, "it has " + std::to_string(st.st_nlink) + " hard links, which replacing it would break", 0);
  if (exists) {
    if (S_ISREG(st.st_mode)) old_ = st;
    if (const std::string why = Unreplaceable(dir_fd_, name_, st); !why.empty()) return Fail(error, why, 0);
  }
  for (int attempt = 0; attempt < TempAttempts && fd_ < 0; ++attempt) {
    const std::string temp = TempStem(name_) + RandomHex();
    // O_EXCL with O_NOFOLLOW: a file or link planted at the name is never
    // opened; the file is private from its first byte.
    fd_ = Calls.openat(dir_fd_, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ >= 0) temp_ = temp;
    else if (errno != EEXIST) return Fail(error, "creating a temporary file in " + folder_, errno);
  }
  if (fd_ < 0) return Fail(error, "creating a temporary file in " + folder_, EEXIST);
  return true;
}

bool FileReplacement::Write(const void* bytes, std::size_t size, FileError& error) {
  const char* p = static_cast<const char*>(bytes);
  while (size > 0) {
    const ssize_t n = Calls.write(fd_, p, size);
    if (n < 0 && errno == EINTR) continue;
    // A failed write abandons the temporary file, so the replacement cannot be continued after it.
    // A write of 0 bytes sets no errno and is reported as a full disk.
    if (n <= 0) return Fail(error, "writing the new file", n < 0 ? errno : ENOSPC);
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool FileReplacement::WriteAt(const void* bytes, std::size_t size, off_t at, FileError& error) {
  const char* p = static_cast<const char*>(bytes);
  while (size > 0) {
    const ssize_t n = Calls.pwrite(fd_, p, size, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Fail(error, "writing the new file", n < 0 ? errno : ENOSPC);
    p += n;
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool FileReplacement::CopyAttributes(FileError& error) {
  // The old file by a descriptor of its own, or (where it cannot be opened
  // for reading) by its name in the folder held, never by a path.
  int own = -1;
  if (like_fd_ < 0) own = ::openat(dir_fd_, name_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct Closing {
    int fd;
    ~Closing() {
      if (fd >= 0) ::close(fd);
    }
  } closing{own};
  const AttributeSource from{like_fd_ >= 0 ? like_fd_ : own, "/proc/self/fd/" + std::to_string(dir_fd_) + "/" + name_};
  std::vector<char> value;
  int code = 0;
  // The access list is the old file's, or none: one that the folder's
  // default list gave the temporary file goes.
  if (ReadAttribute(from, AccessList, value, code)) {
    if (Calls.fsetxattr(fd_, AccessList, value.data(), value.size(), 0) != 0)
      return Fail(error, "giving the new file the old one's access control list (ACL)", errno);
  } else if (code != ENODATA && code != ENOTSUP) {
    return Fail(error, "reading the old file's access control list (ACL)", code);
  } else if (::fremovexattr(fd_, AccessList) != 0 && errno != ENODATA && errno != ENOTSUP) {
    return Fail(error, "taking away the access control list that the folder gave the new file", errno);
  }
  std::vector<char> names;
  if (!ListAttributes(from, names, code)) {
    if (code == ENOTSUP) return true;
    return Fail(error, "reading the old file's extended attributes", code);
  }
  for (std::size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
    const char* name = names.data() + at;
    if (std::strncmp(name, "user.", 5) != 0) continue;
    if (!ReadAttribute(from, name, value, code)) {
      if (code == ENODATA) continue;  // removed meanwhile
      return Fail(error, std::string("reading the old file's attribute ") + name, code);
    }
    if (Calls.fsetxattr(fd_, name, value.data(), value.size(), 0) != 0)
      return Fail(error, std::string("giving the new file the old one's attribute ") + name, errno);
  }
  return true;
}

bool FileReplacement::Resize(off_t length, FileError& error) {
  if (Calls.ftruncate(fd_, length) != 0) return Fail(error, "lengthening the new file", errno);
  return true;
}

bool FileReplacement::Seal(FileError& error) {
  const struct stat* from = have_like_ ? &like_ : old_.st_ino != 0 ? &old_ : nullptr;
  struct stat now {};
  if (::fstat(fd_, &now) != 0) return Fail(error, "looking at the new file", errno);
  temp_ino_ = now.st_ino;
  if (from && (from->st_uid != now.st_uid || from->st_gid != now.st_gid) &&
      Calls.fchown(fd_, from->st_uid, from->st_gid) != 0) {
    const int code = errno;
    if (options_.owner == OwnerPolicy::KeepOrRefuse)
      return Fail(error,
                  "giving the new file the old one's owner and group (" + std::to_string(from->st_uid) + ":" +
                      std::to_string(from->st_gid) + ")",
                  code);
  }
  if (options_.keep_attributes && from && !CopyAttributes(error)) return false;
  // Only now may the mode open the file to others: all its bytes are in.
  const mode_t mode = from ? (from->st_mode & 0777) : (options_.new_mode & ~CurrentUmask() & 0777);
  if (mode != (now.st_mode & 07777) && Calls.fchmod(fd_, mode) != 0)
    return Fail(error, "giving the new file its mode", errno);
  if (options_.sync_file && Calls.fsync(fd_) != 0) return Fail(error, "syncing the new file to the disk", errno);
  const int fd = fd_;
  fd_ = -1;
  if (Calls.close(fd) != 0) return Fail(error, "closing the new file", errno);
  sealed_ = true;
  return true;
}

bool FileReplacement::PutInPlace(FileError& error) { return RenameIntoPlace(error) && SyncFolder(error); }

bool FileReplacement::RenameIntoPlace(FileError& error) {
  if (!sealed_) return Fail(error, "putting an unsynced file into place", EINVAL);
  if (options_.must_not_exist) {
    int put = Calls.renameat2(dir_fd_, temp_.c_str(), dir_fd_, name_.c_str(), RENAME_NOREPLACE);
    if (put != 0 && NoSuchRename(errno)) {
      // A file system without no-replace renames: a hard link fails alike
      // on an existing name; the temporary name is then removed.
      put = Calls.linkat(dir_fd_, temp_.c_str(), dir_fd_, name_.c_str(), 0);
      if (put == 0) {
        placed_ = true;
        Calls.unlinkat(dir_fd_, temp_.c_str(), 0);  // left over, the next writer removes it
      }
    }
    if (put != 0)
      return Fail(error, errno == EEXIST ? "it appeared meanwhile; not overwritten" : "putting the new file into place",
                  errno == EEXIST ? 0 : errno);
  } else {
    const int swapped = !options_.sync_file && old_.st_ino != 0 ? SwapOutUnsynced(error) : 1;
    if (swapped != 1) return swapped == 0;
    if (Calls.renameat(dir_fd_, temp_.c_str(), dir_fd_, name_.c_str()) != 0)
      return Fail(error, "renaming the new file into place", errno);
  }
  placed_ = true;
  temp_.clear();
  return true;
}

// A file that is not synced takes the old one's place by a swap, and the
// old one's new name is then removed. Renamed over the old file, it would
// be written out at once (ext4's auto_da_alloc guards a rename over a file
// so), and the next run's rename would wait for that write to end: most of
// a headless run. 0 when swapped in, 1 where it is to be a plain rename
// (names cannot be swapped, or the old file is gone), -1 on a failure
// (reported).
int FileReplacement::SwapOutUnsynced(FileError& error) {
  if (Calls.renameat2(dir_fd_, temp_.c_str(), dir_fd_, name_.c_str(), RENAME_EXCHANGE) != 0) {
    if (NoSuchRename(errno) || errno == ENOENT) return 1;
    return Fail(error, "renaming the new file into place", errno), -1;
  }
  struct stat out {};
  if (Calls.fstatat(dir_fd_, temp_.c_str(), &out, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(out.st_mode)) {
    // A folder put at the name meanwhile goes back: a rename over it fails.
    if (Calls.renameat2(dir_fd_, temp_.c_str(), dir_fd_, name_.c_str(), RENAME_EXCHANGE) != 0) {
      placed_ = true;
      error = {shown_, "putting back the folder put at its name meanwhile (it is now " + temp_ + ")", errno, {}};
      return -1;
    }
    return Fail(error, "renaming the new file into place", EISDIR), -1;
  }
  placed_ = true;
  if (Calls.unlinkat(dir_fd_, temp_.c_str(), 0) != 0) {
    error = {shown_, "removing the old file (it is now " + temp_ + ")", errno, {}};
    return -1;
  }
  temp_.clear();
  return 0;
}

// Swapped in one step: the name holds the old file or the new one at every
// moment, and the temporary name holds the other. 1 where the file system
// cannot swap names, 0 when swapped, -1 on a failure (reported).
int FileReplacement::Swap(FileError& error) {
  if (Calls.renameat2(dir_fd_, temp_.c_str(), dir_fd_, name_.c_str(), RENAME_EXCHANGE) != 0) {
    if (NoSuchRename(errno)) return 1;
    if (errno == ENOENT) return Fail(error, "it was removed by another program meanwhile", 0), -1;
    return Fail(error, "renaming the new file into place", errno), -1;
  }
  placed_ = true;
  kept_old_ = true;
  return 0;
}

bool FileReplacement::PutInPlaceKeepingOld(FileError& error, std::uint64_t mark) {
  if (!sealed_) return Fail(error, "putting an unsynced file into place", EINVAL);
  // The job may still put the old file back: no word that the new one is in place.
  if (old_.st_ino == 0 || options_.must_not_exist) return RenameIntoPlace(error) && SyncFolderAs(error, AfterRename);
  return SetOldAsideAndPutInPlace(error, mark);
}

bool FileReplacement::SwapIntoPlace(FileError& error) {
  if (!sealed_) return Fail(error, "putting an unsynced file into place", EINVAL);
  if (old_.st_ino == 0 || options_.must_not_exist) return RenameIntoPlace(error);
  const int swapped = Swap(error);
  return swapped == 1 ? RenameIntoPlace(error) : swapped == 0;
}

bool FileReplacement::Replaced(struct stat& st) const {
  st = {};  // inode 0 where it cannot be looked at: nothing is taken as known
  if (kept_old_ && Calls.fstatat(dir_fd_, temp_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) st = {};
  return kept_old_;
}

bool FileReplacement::KeepOldAs(const std::string& name, FileError& error) {
  if (!kept_old_ || Calls.renameat2(dir_fd_, temp_.c_str(), dir_fd_, name.c_str(), RENAME_NOREPLACE) != 0) {
    error = {shown_, "keeping the file it replaced as " + name, kept_old_ ? errno : ENOENT, {}};
    return false;
  }
  kept_old_ = false;
  temp_.clear();
  return true;
}

// The old file is renamed to a kept name of its own first (KeptPrefix:
// never taken for a stale temporary file), and that rename is on the disk
// before the new file takes the name. A crash leaves the name free or
// holding the new file, and the old one under the kept name, for the next
// writer to put back or drop (PutKeptBack, DropKept).
bool FileReplacement::SetOldAsideAndPutInPlace(FileError& error, std::uint64_t mark) {
  std::string aside;
  char marked[MaxMarkDigits + 2] = "";
  if (mark) std::snprintf(marked, sizeof marked, ".%" PRIx64, mark);
  for (int attempt = 0; attempt < TempAttempts && aside.empty(); ++attempt) {
    const std::string name = KeptStem(name_) + RandomHex() + marked;
    if (RenameNoReplace(dir_fd_, name_.c_str(), name.c_str()) == 0) aside = name;
    else if (errno != EEXIST) return Fail(error, "setting the old file aside as " + name, errno);
  }
  if (aside.empty()) return Fail(error, "setting the old file aside", EEXIST);
  const auto back = [&](const std::string& step, int code) {
    error = {shown_, step, code, {}};
    if (RenameNoReplace(dir_fd_, aside.c_str(), name_.c_str()) != 0)
      error.also = "the old file is kept as " + aside + ": " + std::strerror(errno);
    return false;  // the new file goes with this object
  };
  if (options_.sync_folder && Calls.fsync(dir_fd_) != 0 && errno != EINVAL) return back(AfterRename, errno);
  if (Calls.renameat(dir_fd_, temp_.c_str(), dir_fd_, name_.c_str()) != 0)
    return back("renaming the new file into place", errno);
  placed_ = true;
  kept_old_ = true;
  temp_ = aside;
  return SyncFolderAs(error, AfterRename);
}

bool FileReplacement::PutOldBack(FileError& error) {
  if (!kept_old_) return Unplace(error);
  if (Calls.renameat(dir_fd_, temp_.c_str(), dir_fd_, name_.c_str()) != 0) {
    error = {shown_, "putting the older file back (it is kept as " + temp_ + ")", errno, {}};
    return false;
  }
  kept_old_ = placed_ = false;
  temp_.clear();
  return SyncFolderAs(error,
                      "syncing the folder after putting the older file back (it is back, but may not survive "
                      "a crash)");
}

void FileReplacement::DropOld() {
  // Not synced: where a crash keeps the name, the next writer removes a
  // temporary file, and decides again on a kept one.
  if (kept_old_) Calls.unlinkat(dir_fd_, temp_.c_str(), 0);
  kept_old_ = false;
  temp_.clear();
}

bool FileReplacement::SyncFolder(FileError& error) {
  return SyncFolderAs(error,
                      "syncing the folder after the rename (the new file is in place, but may not survive a "
                      "crash)");
}

bool FileReplacement::SyncFolderAs(FileError& error, const char* step) {
  // A rename is on the disk only once the folder is; a file system that
  // cannot sync a folder says EINVAL and orders it itself.
  if (!options_.sync_folder || Calls.fsync(dir_fd_) == 0 || errno == EINVAL) return true;
  error = {shown_, step, errno, {}};
  return false;
}

bool FileReplacement::StillHolds(const struct stat& read, FileError& error) const {
  struct stat now {};
  if (Calls.fstatat(dir_fd_, name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
    error = {shown_, "looking at it again before the rename", errno, {}};
    return false;
  }
  const auto same = [](const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
  if (now.st_dev == read.st_dev && now.st_ino == read.st_ino && now.st_size == read.st_size &&
      same(now.st_mtim, read.st_mtim) && same(now.st_ctim, read.st_ctim))
    return true;
  error = {shown_, "it was changed by another program meanwhile", 0, {}};
  return false;
}

bool FileReplacement::Unplace(FileError& error) {
  struct stat st {};
  // There is nothing to take back when no file was placed, the name cannot be looked at, or it now
  // holds another file; each counts as success.
  if (!placed_ || ::fstatat(dir_fd_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_ino != temp_ino_)
    return true;
  if (Calls.unlinkat(dir_fd_, name_.c_str(), 0) != 0 || Calls.fsync(dir_fd_) != 0) {
    error = {shown_, "removing it again", errno, {}};
    return false;
  }
  placed_ = false;
  return true;
}

HeldFolder::~HeldFolder() {
  if (fd_ >= 0) ::close(fd_);
}

HeldFolder::HeldFolder(HeldFolder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

HeldFolder& HeldFolder::operator=(HeldFolder&& other) noexcept {
  if (this != &other) Hold(std::exchange(other.fd_, -1), std::move(other.path_));
  return *this;
}

void HeldFolder::Hold(int fd, std::string path) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  path_ = std::move(path);
}

std::string HeldFolder::PathOf(const std::string& name) const { return Joined(path_, name); }

bool FindFileToReplace(const std::string& path, HeldFolder& folder, std::string& name, FileError& error) {
  error = {path, {}, 0, {}};
  Walk walk(path, error);
  if (!walk.Run(AT_FDCWD, ".", path, true, true, name)) return false;
  folder.Hold(walk.Take(), walk.path());
  return true;
}

bool OpenFolder(const std::string& path, HeldFolder& folder, FileError& error, bool make) {
  error = {path, {}, 0, {}};
  if (path.empty()) return error.step = "opening the folder", error.code = ENOENT, false;
  Walk walk(path, error);
  if (make) walk.MakeMissing();
  std::string unused;
  if (!walk.Run(AT_FDCWD, ".", path, false, false, unused)) return false;
  folder.Hold(walk.Take(), walk.path());
  return true;
}

bool EnterFolder(const std::string& path, FileError& error) {
  HeldFolder folder;
  if (!OpenFolder(path, folder, error)) return false;
  if (::fchdir(folder.fd()) == 0) return true;
  error.step = "entering it", error.code = errno;
  return false;
}

void ForEachEntry(int dir_fd, const std::function<void(const char*)>& each) {
  const int fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return;
  }
  while (const dirent* entry = ::readdir(dir)) each(entry->d_name);
  ::closedir(dir);
}

// Holes are skipped, not written, so `to` should start empty. With size 10000 and data only from
// 4096 to 8192, the first pass copies those 4096 bytes, the next search finds no more data, and
// ftruncate sets the length to 10000.
bool CopyKeepingHoles(int from, int to, off_t size, const std::string& shown, FileError& error) {
  off_t at = 0;
  while (at < size) {
    off_t data = ::lseek(from, at, SEEK_DATA);
    if (data < 0 && errno == ENXIO) break;  // only a hole up to the end
    off_t hole = data < 0 ? size : ::lseek(from, data, SEEK_HOLE);
    if (data < 0) data = at;  // no hole support: all of it is data
    // A failed search for a hole, or one past `size` because the file grew, is cut to `size`, so
    // no more than was asked for is copied.
    if (hole < 0 || hole > size) hole = size;
    if (!CopyRange(from, to, data, hole, shown, error)) return false;
    at = hole;
  }
  // A hole at the end is never written, so only this call gives the copy its full length.
  if (Calls.ftruncate(to, size) != 0) {
    error = {shown, "setting the length of the copy", errno, {}};
    return false;
  }
  return true;
}

void RemoveStaleTemporaries(int dir_fd, const std::string& name) {
  ForEachNamed(dir_fd, TempStem(name), false, [&](const char* entry) {
    struct stat st {};
    if (::fstatat(dir_fd, entry, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
      Calls.unlinkat(dir_fd, entry, 0);
  });
}

std::vector<std::string> KeptAside(int dir_fd, const std::string& name, uid_t owner) {
  std::vector<std::string> kept;
  ForEachNamed(dir_fd, KeptStem(name), true, [&](const char* entry) {
    struct stat st {};
    if (Calls.fstatat(dir_fd, entry, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
        (st.st_uid == owner || st.st_uid == ::geteuid()))
      kept.push_back(entry);
  });
  std::sort(kept.begin(), kept.end());
  return kept;
}

std::uint64_t KeptMark(const std::string& name, const std::string& kept) {
  const std::string stem = KeptStem(name);
  if (!IsStaleName(kept.c_str(), stem, true) || kept.size() <= stem.size() + RandomHexDigits) return 0;
  return std::strtoull(kept.c_str() + stem.size() + RandomHexDigits + 1, nullptr, 16);
}

bool PutKeptBack(int dir_fd, const std::string& kept, const std::string& name, FileError& error) {
  if (Calls.renameat(dir_fd, kept.c_str(), dir_fd, name.c_str()) != 0) {
    error = {name, "putting back the older file kept as " + kept, errno, {}};
    return false;
  }
  // The folder may be held by a path-only descriptor: synced through one of its own.
  const int folder = Calls.openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  const bool synced = folder >= 0 && (Calls.fsync(folder) == 0 || errno == EINVAL);
  const int code = errno;
  if (folder >= 0) Calls.close(folder);
  if (synced) return true;
  error = {
      name, "syncing the folder after putting the older file back (it is back, but may not survive a crash)", code, {}};
  return false;
}

bool DropKept(int dir_fd, const std::string& kept, FileError& error) {
  // Not synced: where a crash brings the name back, the next writer decides again.
  if (Calls.unlinkat(dir_fd, kept.c_str(), 0) == 0 || errno == ENOENT) return true;
  error = {kept, "removing the older file kept as " + kept, errno, {}};
  return false;
}

}  // namespace platform
