// SPDX-License-Identifier: GPL-2.0-or-later
#include "utils/csv/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <time.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/runtime/replace_file.h"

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
  // flock is not restarted after any caught signal: the alarm's own, or one
  // sent by someone else (SIGALRM too) before the wait was over.
  const int saved = errno;
  alarm(0);
  sigprocmask(SIG_SETMASK, &mask_before, nullptr);
  sigaction(SIGALRM, &before, nullptr);
  errno = saved;
  return result;
}

double Now() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

bool FolderLock::Take(const std::string& folder, std::string& why, unsigned wait_seconds) {
  const int dir = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    why = folder + ": opening the folder for its lock: " + std::strerror(errno);
    return false;
  }
  const bool taken = Take(dir, folder, why, wait_seconds);
  ::close(dir);
  return taken;
}

bool FolderLock::Take(int dir, const std::string& folder, std::string& why, unsigned wait_seconds) {
  const std::string path = folder + "/" + LockFile;
  fd_ = ::openat(dir, LockFile, O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd_ < 0) {
    const int code = errno;
    struct stat link {};
    // A lock is never taken through a link, whoever made it.
    if (code == ELOOP && ::fstatat(dir, LockFile, &link, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(link.st_mode))
      why = path + ": the lock file is a symbolic link" +
            (link.st_uid == ::geteuid() ? std::string()
                                        : " made by user " + platform::UserName(link.st_uid) + ", not by you") +
            "; not followed (remove it: the lock is made anew)";
    else why = path + ": opening the lock file: " + std::strerror(code);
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
  if (errno != EWOULDBLOCK) {
    why = path + ": locking: " + std::strerror(errno);
    return false;
  }
  const double start = Now();
  if (LockWithin(fd_, wait_seconds) == 0) return true;
  const int code = errno;
  const std::string other = "another update or import of this diary";
  // The alarm ends the wait at its time at the earliest; an earlier end is
  // a signal from elsewhere.
  if (code == EINTR && Now() - start + 0.005 < wait_seconds)
    why = path + ": the wait for " + other + " to finish was cut short by a signal";
  else if (code == EINTR) why = path + ": " + other + " has held it for " + std::to_string(wait_seconds) + " seconds";
  else why = path + ": locking: " + std::strerror(code);
  return false;
}

}  // namespace gaincsv
