// SPDX-License-Identifier: GPL-2.0-or-later
// One writer of a diary folder at a time: an exclusive flock on a lock file
// in it, which the kernel releases however the holder ends.
#pragma once
#include <string>

namespace gaincsv {

inline constexpr const char* LockFile = "evday.dat.lock";
// How long a writer waits for another before it gives up.
inline constexpr unsigned LockWaitSeconds = 10;

class FolderLock {
 public:
  FolderLock() = default;
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  // Opens (or makes) LockFile in `folder` and locks it, waiting up to
  // LockWaitSeconds; false with a one-line reason.
  bool Take(const std::string& folder, std::string& why, unsigned wait_seconds = LockWaitSeconds);
  // The same in the folder open as `dir` (shown as `folder`).
  bool Take(int dir, const std::string& folder, std::string& why, unsigned wait_seconds = LockWaitSeconds);

 private:
  int fd_ = -1;
};

}  // namespace gaincsv
