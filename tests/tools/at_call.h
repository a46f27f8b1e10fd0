// SPDX-License-Identifier: GPL-2.0-or-later
// Something done at the n-th system call of the replacing module, for every
// n in turn: a kill (what a kill at any step leaves), the disk cut off (what
// a power cut there leaves), or another user's change (what a change at any
// moment of a run does). Where `swaps` is false the calls act as on a file
// system that can neither swap two names nor rename without replacing.
#pragma once
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstddef>

#include "platform/runtime/replace_file.h"

namespace testtools {

struct AtCall {
  static inline int countdown = 0;
  static inline bool swaps = true;
  static inline bool has_openat2 = true;  // whether the kernel has openat2
  static void Kill() { ::raise(SIGKILL); }
  static inline void (*act)() = Kill;
  static inline platform::FileCalls real = platform::FileCalls::Real();
  static void Step() {
    if (--countdown == 0) act();
  }
  static platform::FileCalls Calls() {
    platform::FileCalls c = real;
    c.openat = [](int d, const char* n, int f, mode_t m) { return Step(), real.openat(d, n, f, m); };
    c.write = [](int fd, const void* b, std::size_t s) { return Step(), real.write(fd, b, s); };
    c.pwrite = [](int fd, const void* b, std::size_t s, off_t at) { return Step(), real.pwrite(fd, b, s, at); };
    c.copy_file_range = [](int i, off_t* ia, int o, off_t* oa, std::size_t s, unsigned f) {
      return Step(), real.copy_file_range(i, ia, o, oa, s, f);
    };
    c.ftruncate = [](int fd, off_t s) { return Step(), real.ftruncate(fd, s); };
    c.fsync = [](int fd) { return Step(), real.fsync(fd); };
    c.fchmod = [](int fd, mode_t m) { return Step(), real.fchmod(fd, m); };
    c.renameat = [](int a, const char* f, int b, const char* t) { return Step(), real.renameat(a, f, b, t); };
    c.renameat2 = [](int a, const char* f, int b, const char* t, unsigned fl) {
      Step();
      if (!swaps && (fl & (RENAME_EXCHANGE | RENAME_NOREPLACE))) return errno = EINVAL, -1;
      return real.renameat2(a, f, b, t, fl);
    };
    c.unlinkat = [](int d, const char* n, int f) { return Step(), real.unlinkat(d, n, f); };
    c.close = [](int fd) { return Step(), real.close(fd); };
    c.fstatat = [](int d, const char* n, struct stat* st, int f) { return Step(), real.fstatat(d, n, st, f); };
    c.fsetxattr = [](int fd, const char* n, const void* v, std::size_t size, int f) {
      return Step(), real.fsetxattr(fd, n, v, size, f);
    };
    c.openat2 = [](int d, const char* p, open_how* how, std::size_t size) {
      Step();
      return has_openat2 ? real.openat2(d, p, how, size) : (errno = ENOSYS, -1L);
    };
    return c;
  }
};

}  // namespace testtools
