// SPDX-License-Identifier: GPL-2.0-or-later
// Files in the user's folder are replaced as a database commits: the new
// bytes go into a fresh temporary file beside the target (exclusive
// creation, never through a link, mode 0600 from its first byte), which is
// given the old file's mode, owner, group, access list and user attributes,
// synced, renamed over the target (or linked into place where the target
// must not exist), and then the folder is synced. After a reported success
// the new file is on the disk; after any failure, kill or power cut the old
// file is there, whole.
//
// What is synced, and why: the diary, its backup and the settings (the
// user's only copy of months of records) are synced, file and folder; so
// are the files gainchart-setup copies, which nothing makes again by
// itself. A screenshot is neither (sync_file and sync_folder off): it is
// made anew at every wait, and a sync would cost more than the whole
// headless run; a crash may leave the old image, the new one, or an empty
// file at its name, never another file's bytes. Such a file is swapped with
// the old one rather than renamed over it (RenameIntoPlace says why), so a
// crash just after the swap may also leave the old image under a temporary
// name.
//
// Every step's failure is reported with the step and the system's reason;
// removing the temporary file afterwards never replaces that reason.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct open_how;  // <linux/openat2.h>

namespace platform {

// A failed step: the file it concerns, what was being done, errno.
struct FileError {
  std::string file;
  std::string step;
  int code = 0;
  std::string also;  // a clean-up that failed after it, if any
  // "renaming the new file into place: Device or resource busy"
  std::string Reason() const;
  // "evday.dat: renaming the new file into place: Device or resource busy"
  std::string Text() const { return file + ": " + Reason(); }
};

// How the target's name and its links are treated.
enum class LinkPolicy {
  // The user's own data: a symbolic link keeps pointing at the replaced
  // file (the file it points to is replaced, in that file's folder); a file
  // with more than one hard link is refused, as replacing would split it.
  // A link that another user could have placed is refused (FileToReplace).
  KeepLinks,
  // Generated output: the name itself gets the new file; whatever a link
  // there pointed at, or another hard link shares, keeps the old bytes. A
  // link there that another user could have placed is refused all the same.
  ReplaceName,
};

// A folder held open, found by walking a path part by part from the
// descriptor of each folder on the way (OpenFolder, FindFileToReplace):
// once a folder has been looked at, what follows is reached through it, so
// that no one can swap it, or a folder above it, for a link meanwhile.
class HeldFolder {
 public:
  HeldFolder() = default;
  ~HeldFolder();
  HeldFolder(HeldFolder&& other) noexcept;
  HeldFolder& operator=(HeldFolder&& other) noexcept;
  // The folder (opened with O_PATH: for the *at calls and fchdir); -1 when
  // none is held.
  int fd() const { return fd_; }
  // The path as walked, for messages: "." for the current folder, "store"
  // where a link at "evday.dat" named "store/evday.dat".
  const std::string& path() const { return path_; }
  std::string PathOf(const std::string& name) const;
  void Hold(int fd, std::string path);

 private:
  int fd_ = -1;
  std::string path_;
};

// What happens when the old file's owner and group cannot be given to the
// new one (only root, or the owner for a group it belongs to, may).
enum class OwnerPolicy {
  KeepOrRefuse,        // nothing is replaced then
  KeepWherePermitted,  // the new file then belongs to whoever writes it
};

struct ReplaceOptions {
  LinkPolicy links = LinkPolicy::KeepLinks;
  OwnerPolicy owner = OwnerPolicy::KeepOrRefuse;
  bool must_not_exist = false;  // put into place with no-replace semantics
  bool sync_file = true;        // the new file's bytes on the disk before the rename
  bool sync_folder = true;
  // Mode of a file made where none was (the umask applies).
  mode_t new_mode = 0600;
  // An open file whose mode, owner, group, access control list and user
  // attributes the new file gets instead of the old target's (a backup
  // takes those of the file it backs up).
  int like = -1;
  // The old file's (or `like`'s) POSIX access control list and "user."
  // extended attributes are given to the new file before it is synced;
  // where one cannot be, nothing is replaced. "security." labels are the
  // system's to give, as to any new file; "trusted." ones are not copied.
  bool keep_attributes = true;
};

// Temporary files of every writer begin with this, then the target's name:
// ".gainchart-tmp.evday.dat.3f9a0c2e71d4".
inline constexpr const char* TempPrefix = ".gainchart-tmp.";
// An older file that PutInPlaceKeepingOld set aside has a name of its own,
// never taken for a stale temporary file: ".gainchart-kept.evday.dat.bak.
// 5d0e8a41c3b7", with the job's mark after it where it gave one
// (".gainchart-kept.evday.dat.bak.5d0e8a41c3b7.1a2b3c"). A job that ends
// drops it or puts it back; after a kill or
// crash the next writer of the folder, under its lock and before anything
// else, decides from what the folder holds (KeptAside, PutKeptBack,
// DropKept).
inline constexpr const char* KeptPrefix = ".gainchart-kept.";

// One replacement from start to end. The destructor removes a temporary
// file that was not put into place.
class FileReplacement {
 public:
  FileReplacement() = default;
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Finds the file to replace (following a link under KeepLinks), checks
  // it, opens its folder and creates the temporary file there. The folders
  // on the way are walked as FindFileToReplace walks them.
  bool Begin(const std::string& target, const ReplaceOptions& options, FileError& error);
  // The same for `name` in a folder already held.
  bool Begin(const HeldFolder& folder, const std::string& name, const ReplaceOptions& options, FileError& error);
  // The temporary file, for writing by offset or copying into.
  int fd() const { return fd_; }
  bool Write(const void* bytes, std::size_t size, FileError& error);
  // Writes `size` bytes at offset `at` of the temporary file.
  bool WriteAt(const void* bytes, std::size_t size, off_t at, FileError& error);
  // Makes the temporary file `length` bytes long (what is added reads as 0).
  bool Resize(off_t length, FileError& error);
  // Owner, group and mode, then fsync of the file: all is on the disk.
  bool Seal(FileError& error);
  // Rename (or no-replace link) into place, then fsync of the folder.
  bool PutInPlace(FileError& error);
  // The two halves of PutInPlace, for a job that has more to do in the
  // folder between them (DropOld of another file).
  bool RenameIntoPlace(FileError& error);
  bool SyncFolder(FileError& error);
  bool Commit(FileError& error) { return Seal(error) && PutInPlace(error); }
  // PutInPlace, keeping the file it replaces under a kept name (KeptPrefix)
  // until DropOld, or PutOldBack when a later step of the same job failed.
  // The old file is renamed aside (never over a file there) and the folder
  // synced before the new file takes the name: at every moment the old file
  // is at the name or at the kept name, and the name holds the old file,
  // nothing, or the new file.
  // A `mark` other than 0 goes into the kept name (KeptMark reads it): what
  // the job wants the one deciding after a crash to know.
  bool PutInPlaceKeepingOld(FileError& error, std::uint64_t mark = 0);
  bool PutOldBack(FileError& error);
  void DropOld();
  // RenameIntoPlace by a swap where the file system can swap names, so
  // that what the name held just before stays under the temporary name
  // (Replaced) until DropOld or KeepOldAs; where it cannot, a plain rename
  // (and nothing is kept).
  bool SwapIntoPlace(FileError& error);
  // What the swap took from the name (st_ino 0 where it cannot be looked
  // at); false when nothing was kept.
  bool Replaced(struct stat& st) const;
  // The kept file under `name`, beside it, where nothing is at that name.
  bool KeepOldAs(const std::string& name, FileError& error);
  // Removes the temporary file; false (with the reason) when that fails.
  bool Abandon(FileError* error = nullptr);
  // Takes back a file this put into place (where the name still holds it),
  // when a later step of the same job failed.
  bool Unplace(FileError& error);
  bool placed() const { return placed_; }

  // The folder and name that are replaced (after following links).
  const std::string& folder() const { return folder_; }
  const std::string& name() const { return name_; }
  int folder_fd() const { return dir_fd_; }
  // The old file as found by Begin (st_ino 0 when there was none).
  const struct stat& old() const { return old_; }
  // Whether the name still holds the file `read` describes (device, inode,
  // size, modification and change time): false with the reason when
  // another program replaced or wrote it, or when it cannot be looked at.
  bool StillHolds(const struct stat& read, FileError& error) const;

 private:
  bool Fail(FileError& error, const std::string& step, int code);
  bool BeginAt(int from, const std::string& from_path, const std::string& target, FileError& error);
  int Swap(FileError& error);
  int SwapOutUnsynced(FileError& error);
  bool SyncFolderAs(FileError& error, const char* step);
  bool SetOldAsideAndPutInPlace(FileError& error, std::uint64_t mark);
  bool CopyAttributes(FileError& error);
  bool Close(FileError& error);
  ReplaceOptions options_{};
  struct stat old_ {};
  struct stat like_ {};
  bool have_like_ = false;
  int like_fd_ = -1;
  std::string shown_;  // the target as the caller named it, for messages
  std::string folder_, name_, temp_;
  int dir_fd_ = -1;
  int fd_ = -1;
  ino_t temp_ino_ = 0;
  bool sealed_ = false;
  bool placed_ = false;
  bool kept_old_ = false;  // the replaced file is under temp_ (a kept name after PutInPlaceKeepingOld)
};

// The file that replacing `path` under KeepLinks replaces: the end of its
// chain of symbolic links (`path` itself when it is none, or is missing),
// as its folder, held, and its name there. Every link met, at the name or
// on the way to it (in `path`, or in the path a link names), is followed
// only where no one but the user running this (and root) could have placed
// it: a link of that user or of root, or any link in a folder of that user
// (or root) that no one else may write. False, with the reason, at any
// other link (naming its owner), or at a chain too long.
bool FindFileToReplace(const std::string& path, HeldFolder& folder, std::string& name, FileError& error);

// The folder `path` names (relative to the current one), walked as above
// and held. With `make`, folders missing on the way are made as they are
// reached (mode 0777 less the umask), each in the folder held before it.
bool OpenFolder(const std::string& path, HeldFolder& folder, FileError& error, bool make = false);

// The folder `path` names, walked as OpenFolder walks it; then the process
// works in it (fchdir), so that its own names ("evday.dat", ".") stay in
// that folder whatever is renamed on its path meanwhile.
bool EnterFolder(const std::string& path, FileError& error);

// Calls `each` with the name of every entry of the folder `dir_fd` (held
// by a path-only descriptor or not), "." and ".." among them; nothing
// where it cannot be read.
void ForEachEntry(int dir_fd, const std::function<void(const char*)>& each);

// A user as messages name one: "bob (uid 1001)", or "uid 1001" where the
// number has no name.
std::string UserName(uid_t uid);

// Copies `size` bytes of `from` (from offset 0) to the same offsets of
// `to`, in the kernel where it can, leaving holes of a sparse file as
// holes; `to` ends at `size`. No more than one small buffer is held.
bool CopyKeepingHoles(int from, int to, off_t size, const std::string& shown, FileError& error);

// Removes the temporary files a killed writer left in `dir_fd` for the
// target `name`. Only a writer that holds the folder's lock may do this.
// Kept older files (KeptPrefix) are not touched.
void RemoveStaleTemporaries(int dir_fd, const std::string& name);

// The older files a stopped job kept aside for `name` in `dir_fd`: regular
// files with one link, owned by `owner` or by the user running this,
// sorted by name. Anything else at such a name is no file of ours and is
// left alone. For a writer that holds the folder's lock.
std::vector<std::string> KeptAside(int dir_fd, const std::string& name, uid_t owner);
// The mark that PutInPlaceKeepingOld put into a kept name of `name` (0:
// none, as in the names of earlier versions).
std::uint64_t KeptMark(const std::string& name, const std::string& kept);
// Renames the kept file back to `name` (over whatever is there), then
// syncs the folder.
bool PutKeptBack(int dir_fd, const std::string& kept, const std::string& name, FileError& error);
// Removes the kept file (the job that kept it had completed).
bool DropKept(int dir_fd, const std::string& kept, FileError& error);

// The system calls the module makes, as a seam for tests (to trace the
// order, or to fail one).
struct FileCalls {
  int (*openat)(int dir, const char* name, int flags, mode_t mode);
  ssize_t (*write)(int fd, const void* bytes, std::size_t size);
  ssize_t (*pwrite)(int fd, const void* bytes, std::size_t size, off_t at);
  ssize_t (*copy_file_range)(int from, off_t* from_at, int to, off_t* to_at, std::size_t size, unsigned flags);
  int (*ftruncate)(int fd, off_t size);
  int (*fsync)(int fd);
  int (*fchown)(int fd, uid_t uid, gid_t gid);
  int (*fchmod)(int fd, mode_t mode);
  int (*renameat)(int from_dir, const char* from, int to_dir, const char* to);
  int (*renameat2)(int from_dir, const char* from, int to_dir, const char* to, unsigned flags);
  int (*linkat)(int from_dir, const char* from, int to_dir, const char* to, int flags);
  int (*unlinkat)(int dir, const char* name, int flags);
  int (*close)(int fd);
  int (*fstatat)(int dir, const char* name, struct stat* st, int flags);
  int (*fsetxattr)(int fd, const char* name, const void* value, std::size_t size, int flags);
  // -1 with ENOSYS where the kernel has none (then the path is walked part
  // by part).
  long (*openat2)(int dir, const char* path, open_how* how, std::size_t size);
  static FileCalls Real();
};
// Tests: the module makes the calls of `calls` from now on (the table is
// copied); nullptr: the system's own.
void UseFileCalls(const FileCalls* calls);

}  // namespace platform
