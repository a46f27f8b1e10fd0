// SPDX-License-Identifier: GPL-2.0-or-later
#include "utils/csv/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace gaincsv {

namespace {

void OnAlarm(int) {}  // only interrupts the wait

// flock has no timeout: an alarm without SA_RESTART ends the wait with
// EINTR. The process sleeps meanwhile. SIGALRM is unblocked for the wait
// (a blocked one, inherited from whoever started us, would never end it);
// no wait at all is asked with 0 seconds, which alarm() would read as none.
int LockWithin(int fd, unsigned seconds) {
  if (seconds == 0) return errno = EINTR, -1;
  struct sigaction quiet {
  }, before{};
  quiet.sa_handler = OnAlarm;
  sigemptyset(&quiet.sa_mask);
  sigaction(SIGALRM, &quiet, &before);
  sigset_t alarm_only, mask_before;
  sigemptyset(&alarm_only);
  sigaddset(&alarm_only, SIGALRM);
  sigprocmask(SIG_UNBLOCK, &alarm_only, &mask_before);
  alarm(seconds);
  const int result = ::flock(fd, LOCK_EX);
  const int saved = errno;
  alarm(0);
  sigprocmask(SIG_SETMASK, &mask_before, nullptr);
  sigaction(SIGALRM, &before, nullptr);
  errno = saved;
  return result;
}

}  // namespace

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

bool FolderLock::Take(const std::string& folder, std::string& why, unsigned wait_seconds) {
  const std::string path = folder + "/" + LockFile;
  fd_ = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd_ < 0) {
    why = path + ": opening the lock file: " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    why = path + ": the lock file is not a regular file";
    return false;
  }
  // It holds nothing; whoever may write the diary must be able to open it.
  if ((st.st_mode & 0444) != 0444 && st.st_uid == ::geteuid()) ::fchmod(fd_, 0644);
  if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
  if (errno == EWOULDBLOCK && LockWithin(fd_, wait_seconds) == 0) return true;
  why = errno == EINTR ? path + ": another update or import of this diary has held it for " +
                             std::to_string(wait_seconds) + " seconds"
                       : path + ": locking: " + std::strerror(errno);
  return false;
}

}  // namespace gaincsv
