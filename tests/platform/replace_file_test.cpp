// SPDX-License-Identifier: GPL-2.0-or-later
// The replace-file module through its system-call seam: the order of the
// calls, a failure at each step, what others can see meanwhile, links.
#include "platform/runtime/replace_file.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;
using platform::FileCalls;
using platform::FileError;
using platform::FileReplacement;
using platform::LinkPolicy;
using platform::ReplaceOptions;
using ::testing::HasSubstr;
using testsupport::ReadFile;
using testsupport::TempDir;

// Every call the module makes, by name, with the name it concerns; a hook
// may look at the folder before it, or fail it.
struct Traced {
  // The name of the system call, except that fsync is recorded as "fsync file" or "fsync folder",
  // because the tests order the two separately.
  std::string call;
  // The name being opened or removed, or the new name for a rename or link; empty for calls that
  // work on a descriptor alone.
  std::string name;
  // The folder that name is relative to, the new name's folder for a rename or link, the output
  // for copy_file_range, and otherwise the file itself.
  int fd = -1;
};
// The tracing functions capture nothing, so what they share with the tests lives at namespace
// scope and SetUp has to clear it.
std::vector<Traced> Trace;
std::function<int(const Traced&)> Before;  // an errno to fail the call with, or 0
// The untraced calls: the tracing functions pass on to these, and TearDown puts them back.
FileCalls Real = FileCalls::Real();

// Records the call before asking the hook, so a call that is made to fail is in the trace too. A
// true result means errno is set and the caller must return -1 without making the real call.
bool Failed(const Traced& t) {
  Trace.push_back(t);
  const int code = Before ? Before(t) : 0;
  if (code) errno = code;
  return code != 0;
}

FileCalls TracingCalls() {
  // Starting from the real table leaves any entry not replaced below working as usual, untraced.
  FileCalls c = Real;
  c.openat = [](int d, const char* n, int f, mode_t m) {
    return Failed({"openat", n, d}) ? -1 : Real.openat(d, n, f, m);
  };
  c.write = [](int fd, const void* b, std::size_t s) -> ssize_t {
    return Failed({"write", "", fd}) ? -1 : Real.write(fd, b, s);
  };
  c.pwrite = [](int fd, const void* b, std::size_t s, off_t at) -> ssize_t {
    return Failed({"pwrite", "", fd}) ? -1 : Real.pwrite(fd, b, s, at);
  };
  c.copy_file_range = [](int i, off_t* ia, int o, off_t* oa, std::size_t s, unsigned f) -> ssize_t {
    return Failed({"copy_file_range", "", o}) ? -1 : Real.copy_file_range(i, ia, o, oa, s, f);
  };
  c.ftruncate = [](int fd, off_t s) { return Failed({"ftruncate", "", fd}) ? -1 : Real.ftruncate(fd, s); };
  c.fsync = [](int fd) {
    // The descriptor alone does not tell a file from a folder, so its type is looked up here,
    // directly and therefore outside the trace.
    struct stat st {};
    ::fstat(fd, &st);
    return Failed({S_ISDIR(st.st_mode) ? "fsync folder" : "fsync file", "", fd}) ? -1 : Real.fsync(fd);
  };
  c.fchown = [](int fd, uid_t u, gid_t g) { return Failed({"fchown", "", fd}) ? -1 : Real.fchown(fd, u, g); };
  c.fchmod = [](int fd, mode_t m) { return Failed({"fchmod", "", fd}) ? -1 : Real.fchmod(fd, m); };
  c.renameat = [](int a, const char* f, int b, const char* t) {
    return Failed({"renameat", t, b}) ? -1 : Real.renameat(a, f, b, t);
  };
  c.renameat2 = [](int a, const char* f, int b, const char* t, unsigned fl) {
    return Failed({"renameat2", t, b}) ? -1 : Real.renameat2(a, f, b, t, fl);
  };
  c.linkat = [](int a, const char* f, int b, const char* t, int fl) {
    return Failed({"linkat", t, b}) ? -1 : Real.linkat(a, f, b, t, fl);
  };
  c.unlinkat = [](int d, const char* n, int f) { return Failed({"unlinkat", n, d}) ? -1 : Real.unlinkat(d, n, f); };
  c.close = [](int fd) { return Failed({"close", "", fd}) ? -1 : Real.close(fd); };
  return c;
}

class ReplaceFile : public testing::Test {
 protected:
  void SetUp() override {
    Trace.clear();
    Before = nullptr;
    const FileCalls tracing = TracingCalls();
    platform::UseFileCalls(&tracing);
  }
  void TearDown() override {
    platform::UseFileCalls(nullptr);
    Before = nullptr;
  }
  // The calls made, in order, without the ones that only read.
  std::vector<std::string> Calls_() const {
    std::vector<std::string> names;
    for (const Traced& t : Trace) names.push_back(t.call);
    return names;
  }
  std::vector<std::string> Entries() const { return testsupport::FolderNames(dir.path); }
  bool Replace(const std::string& target, const std::string& bytes, FileError& error, ReplaceOptions options = {}) {
    FileReplacement r;
    return r.Begin(target, options, error) && r.Write(bytes.data(), bytes.size(), error) && r.Commit(error);
  }
  TempDir dir;
};

// Gives calls.size() when the call is absent, which is larger than any real index. With {"write",
// "write", "close"}, "write" is at 0, or at 1 when last is set, and "fsync file" is at 3.
std::size_t IndexOf(const std::vector<std::string>& calls, const std::string& call, bool last = false) {
  std::size_t found = calls.size();
  for (std::size_t i = 0; i < calls.size(); ++i)
    if (calls[i] == call && (last || found == calls.size())) found = i;
  return found;
}

TEST_F(ReplaceFile, WritesSyncsRenamesThenSyncsTheFolder) {
  dir.Write("evday.dat", std::string("old"));
  FileError error;
  ASSERT_TRUE(Replace(dir.File("evday.dat"), "new bytes", error)) << error.Text();
  EXPECT_EQ(ReadFile(dir.File("evday.dat")), "new bytes");
  const std::vector<std::string> calls = Calls_();
  const std::size_t write = IndexOf(calls, "write", true), file_sync = IndexOf(calls, "fsync file"),
                    rename = IndexOf(calls, "renameat"), folder_sync = IndexOf(calls, "fsync folder");
  // This proves the folder sync is present; with the three comparisons that follow, it proves the
  // other calls present as well, since an absent one would have the index calls.size().
  ASSERT_LT(folder_sync, calls.size()) << testing::PrintToString(calls);
  EXPECT_LT(write, file_sync) << testing::PrintToString(calls);
  EXPECT_LT(file_sync, rename) << testing::PrintToString(calls);
  EXPECT_LT(rename, folder_sync) << testing::PrintToString(calls);
  // First and last position agree, so the folder was synced exactly once.
  EXPECT_EQ(IndexOf(calls, "fsync folder", true), folder_sync);
  // The temporary file was made exclusively, beside the target, with the prefix.
  bool made = false;
  // rfind from position 0 can match at the start alone, so a result of 0 means "begins with".
  for (const Traced& t : Trace)
    if (t.call == "openat" && std::string(t.name).rfind(platform::TempPrefix + std::string("evday.dat."), 0) == 0)
      made = true;
  EXPECT_TRUE(made);
  // The rename used up the temporary name, so the target is alone in the folder.
  EXPECT_EQ(Entries(), std::vector<std::string>{"evday.dat"});
}

TEST_F(ReplaceFile, ANewFileIsPutInPlaceWithoutReplacingAndSynced) {
  ReplaceOptions options;
  options.must_not_exist = true;
  FileError error;
  ASSERT_TRUE(Replace(dir.File("evday.dat"), "first", error, options)) << error.Text();
  const std::vector<std::string> calls = Calls_();
  EXPECT_LT(IndexOf(calls, "fsync file"), IndexOf(calls, "renameat2"));
  EXPECT_LT(IndexOf(calls, "renameat2"), IndexOf(calls, "fsync folder"));
  // An index equal to the size means the call was never made.
  EXPECT_EQ(IndexOf(calls, "renameat"), calls.size()) << "a plain rename would replace";
  EXPECT_EQ(ReadFile(dir.File("evday.dat")), "first");

  // One that appeared meanwhile (or was there) is never overwritten.
  ASSERT_FALSE(Replace(dir.File("evday.dat"), "second", error, options));
  EXPECT_THAT(error.Text(), HasSubstr("exists already"));
  // And where renameat2 cannot refuse to replace, a hard link does.
  std::filesystem::remove(dir.File("evday.dat"));
  // The hook stays in force for both replacements below. link refuses a name that exists, so it
  // can stand in for a rename that must not replace: "evday.dat" was removed and succeeds, "other"
  // is there and fails.
  Before = [](const Traced& t) { return t.call == "renameat2" ? EINVAL : 0; };
  ASSERT_TRUE(Replace(dir.File("evday.dat"), "third", error, options)) << error.Text();
  dir.Write("other", std::string("x"));
  EXPECT_FALSE(Replace(dir.File("other"), "fourth", error, options));
  EXPECT_EQ(ReadFile(dir.File("evday.dat")), "third");
  EXPECT_EQ(ReadFile(dir.File("other")), "x");
  // A hard link leaves the temporary name beside the new one, so this also shows that the
  // temporary name was removed afterwards, both on success and on refusal.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"evday.dat", "other"}));
}

// A failure at each step: false with the step and the system's reason, the
// old file whole, no temporary file left; a failed clean-up after it does
// not replace the reason.
TEST_F(ReplaceFile, EachFailedStepIsReportedWithItsReasonAndLeavesTheOldFile) {
  // The call as the trace names it, the errno it fails with, and the words expected in the report.
  const struct {
    const char* call;
    int code;
    const char* step;
  } cases[] = {
      {"openat", EACCES, "creating a temporary file"},
      {"write", ENOSPC, "writing the new file"},
      {"fchmod", EPERM, "giving the new file its mode"},
      {"fsync file", EIO, "syncing the new file"},
      {"close", EIO, "closing the new file"},
      {"renameat", EBUSY, "renaming the new file into place"},
  };
  for (const auto& c : cases) {
    for (bool cleanup_fails : {false, true}) {
      SCOPED_TRACE(std::string(c.call) + (cleanup_fails ? " with a failing clean-up" : ""));
      TempDir here;
      here.Write("evday.dat", std::string("old"));
      ::chmod(here.File("evday.dat").c_str(), 0640);  // so the mode is set
      // Fails the first matching call and lets later ones through, so that a clean-up using the
      // same call, such as close, is not struck as well.
      bool struck = false;
      Before = [&](const Traced& t) {
        // Removing the temporary file is decided apart from the case under test: EROFS here must
        // end up in error.also and not displace the first reason.
        if (t.call == "unlinkat") return cleanup_fails ? EROFS : 0;
        // An openat of some other name, such as a folder, must go through; the case is about
        // creating the temporary file. For the other calls this is simply true.
        const bool temp_open = t.call != "openat" || std::string(t.name).rfind(platform::TempPrefix, 0) == 0;
        if (struck || t.call != c.call || !temp_open) return 0;
        struck = true;
        return c.code;
      };
      FileError error;
      EXPECT_FALSE(Replace(here.File("evday.dat"), "new", error));
      Before = nullptr;
      EXPECT_THAT(error.Text(), HasSubstr(c.step));
      EXPECT_THAT(error.Text(), HasSubstr(std::strerror(c.code)));
      EXPECT_EQ(error.code, c.code);
      EXPECT_EQ(ReadFile(here.File("evday.dat")), "old");
      // When the removal fails, the temporary file has to stay, so the second reason is checked
      // instead of the folder. A failed openat made no file, so there is nothing to remove and the
      // folder is counted in both rounds.
      if (cleanup_fails && std::string(c.call) != "openat") {
        EXPECT_THAT(error.also, HasSubstr(std::strerror(EROFS)));
      } else {
        std::size_t entries = 0;
        // Counted by hand because Entries() looks at the fixture's folder, while each round has
        // its own.
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(here.path)) ++entries;
        EXPECT_EQ(entries, 1u) << "a temporary file was left";
      }
    }
  }
}

TEST_F(ReplaceFile, AFailedFolderSyncIsAFailureThoughTheFileIsInPlace) {
  dir.Write("evday.dat", std::string("old"));
  Before = [](const Traced& t) { return t.call == "fsync folder" ? EIO : 0; };
  FileError error;
  // Driven step by step, unlike Replace(), because placed() has to be asked after Commit has
  // failed.
  FileReplacement r;
  ASSERT_TRUE(r.Begin(dir.File("evday.dat"), {}, error));
  ASSERT_TRUE(r.Write("new", 3, error));
  EXPECT_FALSE(r.Commit(error));
  // The rename comes before the folder sync, so a false Commit does not by itself mean that the
  // old file is still there; placed() tells the two apart.
  EXPECT_TRUE(r.placed());
  EXPECT_THAT(error.Text(), HasSubstr("syncing the folder"));
  EXPECT_THAT(error.Text(), HasSubstr(std::strerror(EIO)));
  // A file system that cannot sync a folder at all says so with EINVAL.
  Before = [](const Traced& t) { return t.call == "fsync folder" ? EINVAL : 0; };
  // EINVAL from the folder sync is accepted, where EIO above was not.
  EXPECT_TRUE(Replace(dir.File("evday.dat"), "again", error)) << error.Text();
}

// At every call the module makes, nothing in the folder is readable by
// others while the diary is private; the mode arrives only when all bytes
// are in.
TEST_F(ReplaceFile, NothingIsReadableByOthersAtAnyStepAndTheModeComesLast) {
  dir.Write("evday.dat", std::string("old"));
  ::chmod(dir.File("evday.dat").c_str(), 0600);
  const mode_t umask_before = ::umask(0);  // the umask would hide a temporary file made 0666
  std::vector<std::string> seen;
  // Runs before each traced call and so sees what the calls before it left behind. It collects
  // offenders with the name of the call, so that a failure shows at which step a file was exposed.
  Before = [&](const Traced& t) {
    for (const auto& e : fs::directory_iterator(dir.path)) {
      struct stat st {};
      ::lstat(e.path().c_str(), &st);
      // 077 covers all group and other permissions. lstat gives the entry's own mode, without
      // following a link.
      if (st.st_mode & 077) seen.push_back(t.call + ": " + e.path().filename().string());
    }
    return 0;
  };
  FileError error;
  const std::string diary(300000, 'w');
  EXPECT_TRUE(Replace(dir.File("evday.dat"), diary, error)) << error.Text();
  ::umask(umask_before);
  EXPECT_EQ(seen, std::vector<std::string>{});

  // A group-readable file gets its mode after the last byte and before the sync.
  ::chmod(dir.File("evday.dat").c_str(), 0640);
  // Without this the indexes below could come from the first replacement.
  Trace.clear();
  // The hook would now report the target itself, since 0640 & 077 is 040.
  Before = nullptr;
  EXPECT_TRUE(Replace(dir.File("evday.dat"), diary, error)) << error.Text();
  const std::vector<std::string> calls = Calls_();
  // The last write is compared, so the mode may not arrive between two writes either.
  EXPECT_LT(IndexOf(calls, "write", true), IndexOf(calls, "fchmod"));
  EXPECT_LT(IndexOf(calls, "fchmod"), IndexOf(calls, "fsync file"));
  struct stat st {};
  ::stat(dir.File("evday.dat").c_str(), &st);
  // The mask drops the file type bits, which st_mode holds as well.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(ReplaceFile, OwnerGroupAndModeAreKeptOrNothingIsReplaced) {
  dir.Write("evday.dat", std::string("old"));
  ::chmod(dir.File("evday.dat").c_str(), 0640);
  // Giving a file to another owner takes root. The numbers differ from root's own, so a new file
  // that merely kept its creator's ownership would be noticed.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(dir.File("evday.dat").c_str(), 1234, 5678), 0);
  }
  FileError error;
  ASSERT_TRUE(Replace(dir.File("evday.dat"), "new", error)) << error.Text();
  struct stat st {};
  ::stat(dir.File("evday.dat").c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (::geteuid() == 0) {
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 5678u);
  }
  // Where the owner cannot be given (not root): refused, or under
  // KeepWherePermitted the new file is the writer's.
  ASSERT_EQ(::chown(dir.File("evday.dat").c_str(), ::geteuid() == 0 ? 1234 : -1, -1), 0);
  // Makes root meet the refusal an ordinary user would get. Without root the file already belongs
  // to the writer, so the checks that need a foreign owner are skipped.
  Before = [](const Traced& t) { return t.call == "fchown" ? EPERM : 0; };
  if (::geteuid() == 0) {
    EXPECT_FALSE(Replace(dir.File("evday.dat"), "newer", error));
    EXPECT_THAT(error.Text(), HasSubstr("owner and group (1234:"));
    EXPECT_THAT(error.Text(), HasSubstr(std::strerror(EPERM)));
    // Still the bytes of the first replacement: the refusal came before the rename.
    EXPECT_EQ(ReadFile(dir.File("evday.dat")), "new");
    ReplaceOptions output;
    output.owner = platform::OwnerPolicy::KeepWherePermitted;
    EXPECT_TRUE(Replace(dir.File("evday.dat"), "newer", error, output)) << error.Text();
    EXPECT_EQ(ReadFile(dir.File("evday.dat")), "newer");
  }
}

TEST_F(ReplaceFile, ALinkKeepsPointingAtTheReplacedFileAndHardLinksAreRefused) {
  fs::create_directories(dir.File("real"));
  dir.Write("real/evday.dat", std::string("old"));
  ASSERT_EQ(::symlink("real/evday.dat", dir.File("evday.dat").c_str()), 0);
  // Link targets are relative to the folder of the link, so this chain goes link-to-link,
  // evday.dat, real/evday.dat.
  ASSERT_EQ(::symlink("evday.dat", dir.File("link-to-link").c_str()), 0);
  FileError error;
  ASSERT_TRUE(Replace(dir.File("link-to-link"), "new", error)) << error.Text();
  EXPECT_TRUE(fs::is_symlink(dir.File("evday.dat")));
  EXPECT_TRUE(fs::is_symlink(dir.File("link-to-link")));
  EXPECT_EQ(ReadFile(dir.File("real/evday.dat")), "new");
  // The temporary file was made in the real file's folder.
  for (const Traced& t : Trace)
    if (t.call == "renameat") {
      // The target is given by its last component alone, relative to the folder descriptor passed
      // with it.
      EXPECT_EQ(t.name, "evday.dat");
    }

  // A rename moves one name to a new file, and a second hard link would go on showing the old
  // bytes. The default policy therefore refuses as soon as the link count is above one.
  ASSERT_EQ(::link(dir.File("real/evday.dat").c_str(), dir.File("second").c_str()), 0);
  EXPECT_FALSE(Replace(dir.File("evday.dat"), "newer", error));
  EXPECT_THAT(error.Text(), HasSubstr("2 hard links"));
  EXPECT_EQ(ReadFile(dir.File("second")), "new");

  // Generated output replaces the name: the other link keeps the old bytes.
  ReplaceOptions output;
  output.links = LinkPolicy::ReplaceName;
  // "second" becomes a file of its own, and real/evday.dat is left with the bytes from the first
  // replacement.
  EXPECT_TRUE(Replace(dir.File("second"), "newer", error, output)) << error.Text();
  EXPECT_EQ(ReadFile(dir.File("second")), "newer");
  EXPECT_EQ(ReadFile(dir.File("real/evday.dat")), "new");
  // Under this policy a symbolic link is not followed: the link itself gives way to a regular
  // file, and what it pointed at is unchanged.
  EXPECT_TRUE(Replace(dir.File("evday.dat"), "link replaced", error, output)) << error.Text();
  EXPECT_FALSE(fs::is_symlink(dir.File("evday.dat")));
  EXPECT_EQ(ReadFile(dir.File("real/evday.dat")), "new");
}

TEST_F(ReplaceFile, FoldersDevicesAndDanglingLinksAreRefused) {
  fs::create_directories(dir.File("folder"));
  ASSERT_EQ(::symlink("nowhere", dir.File("dangling").c_str()), 0);
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
  FileError error;
  EXPECT_FALSE(Replace(dir.File("folder"), "x", error));
  EXPECT_THAT(error.Text(), HasSubstr("folder"));
  EXPECT_FALSE(Replace(dir.File("fifo"), "x", error));
  EXPECT_THAT(error.Text(), HasSubstr("not a regular file"));
  EXPECT_FALSE(Replace(dir.File("dangling"), "x", error));
  // The message names what the link points at, the part that is missing.
  EXPECT_THAT(error.Text(), HasSubstr("nowhere"));
  // Writing through the link would have created this file.
  EXPECT_FALSE(fs::exists(dir.File("nowhere")));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"dangling", "fifo", "folder"}));
}

// A file or link planted at the names the module tries is never opened or
// written through: it moves on to another name.
TEST_F(ReplaceFile, PlantedLinksAtTemporaryNamesAreNeverFollowed) {
  dir.Write("victim", std::string("keep me"));
  dir.Write("evday.dat", std::string("old"));
  int planted = 0;
  Before = [&](const Traced& t) {
    // Limited to five names, so the sixth attempt finds its name free and the replacement can
    // finish.
    if (t.call == "openat" && std::string(t.name).rfind(platform::TempPrefix, 0) == 0 && planted < 5) {
      ++planted;  // the name is taken by a link just before the module opens it
      EXPECT_EQ(::symlinkat(dir.File("victim").c_str(), t.fd, t.name.c_str()), 0);
    }
    // Returning 0 lets the real openat run into the planted link; an exclusive create fails on a
    // link even where its target exists.
    return 0;
  };
  FileError error;
  ASSERT_TRUE(Replace(dir.File("evday.dat"), "new", error)) << error.Text();
  // All five names were tried and given up, so a taken name leads to another attempt and not to an
  // error.
  EXPECT_EQ(planted, 5);
  EXPECT_EQ(ReadFile(dir.File("victim")), "keep me");
  EXPECT_EQ(ReadFile(dir.File("evday.dat")), "new");
}

TEST_F(ReplaceFile, ACopyKeepsTheHolesOfASparseFile) {
  // 64 MiB with 14 bytes of data at the start, the middle and the end; the rest is never written
  // and so takes no space where the file system supports holes.
  const off_t size = off_t{64} << 20;
  const int from = ::open(dir.File("sparse").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(from, 0);
  ASSERT_EQ(::pwrite(from, "head", 4, 0), 4);
  ASSERT_EQ(::pwrite(from, "middle", 6, size / 2), 6);
  ASSERT_EQ(::pwrite(from, "tail", 4, size - 4), 4);
  FileReplacement r;
  FileError error;
  ASSERT_TRUE(r.Begin(dir.File("copy"), {}, error));
  ASSERT_TRUE(platform::CopyKeepingHoles(from, r.fd(), size, "sparse", error)) << error.Text();
  ASSERT_TRUE(r.Commit(error)) << error.Text();
  struct stat a {
  }, b{};
  ::fstat(from, &a);
  ::stat(dir.File("copy").c_str(), &b);
  ::close(from);
  EXPECT_EQ(b.st_size, size);
  // Blocks are counted in units of 512 bytes, so the slack of 64 is 32 KiB. A copy with its holes
  // filled would take 131072 blocks.
  EXPECT_LE(b.st_blocks, a.st_blocks + 64) << "holes were filled: " << b.st_blocks * 512 << " bytes on the disk";
  const std::string copy = ReadFile(dir.File("copy"));
  EXPECT_EQ(copy.substr(0, 4), "head");
  EXPECT_EQ(copy.substr(size / 2, 6), "middle");
  EXPECT_EQ(copy.substr(size - 4), "tail");
  // After "head" the next byte that is not zero is the start of "middle" at 33554432, so the hole
  // reads as zeros and nothing has shifted.
  EXPECT_EQ(copy.find_first_not_of('\0', 4), static_cast<std::size_t>(size / 2));

  // Where the kernel cannot copy, a buffer does, with the same result.
  Before = [](const Traced& t) { return t.call == "copy_file_range" ? EXDEV : 0; };
  const int again = ::open(dir.File("sparse").c_str(), O_RDONLY);
  FileReplacement r2;
  ASSERT_TRUE(r2.Begin(dir.File("copy2"), {}, error));
  ASSERT_TRUE(platform::CopyKeepingHoles(again, r2.fd(), size, "sparse", error)) << error.Text();
  ASSERT_TRUE(r2.Commit(error)) << error.Text();
  ::close(again);
  // Compared byte for byte with the first copy, which was checked above.
  EXPECT_EQ(ReadFile(dir.File("copy2")), copy);
  // A failing copy is a failure with its reason.
  Before = [](const Traced& t) { return t.call == "copy_file_range" ? EIO : 0; };
  const int third = ::open(dir.File("sparse").c_str(), O_RDONLY);
  FileReplacement r3;
  ASSERT_TRUE(r3.Begin(dir.File("copy3"), {}, error));
  // EIO is a real read or write error, so unlike EXDEV it must not lead to a second try with the
  // buffer.
  EXPECT_FALSE(platform::CopyKeepingHoles(third, r3.fd(), size, "sparse", error));
  ::close(third);
  EXPECT_THAT(error.Text(), HasSubstr(std::strerror(EIO)));
}

// The file a replacement puts in place of an older one is kept until the
// job drops it, and goes back byte for byte when a later step failed. It is
// renamed aside to a kept name first (never over a file there), and that is
// on the disk before the new file takes the name: a crash in between leaves
// it under the kept name, which KeptAside finds. Where the file system
// cannot rename without replacing, it looks first.
TEST_F(ReplaceFile, AnOlderFileKeptUntilDroppedGoesBackWhereALaterStepFailed) {
  const std::string stem = std::string(platform::KeptPrefix) + "evday.dat.bak.";
  for (const bool no_replace : {true, false}) {
    for (const bool later_step_fails : {true, false}) {
      SCOPED_TRACE(
          std::string(no_replace ? "renames that refuse an existing name" : "no such renames on this file system") +
          (later_step_fails ? ", put back" : ", dropped"));
      TempDir folder;
      folder.Write("evday.dat.bak", std::string("the older backup"));
      Before = [no_replace](const Traced& t) { return !no_replace && t.call == "renameat2" ? EINVAL : 0; };
      FileError error;
      FileReplacement r;
      ASSERT_TRUE(r.Begin(folder.File("evday.dat.bak"), {}, error)) << error.Text();
      ASSERT_TRUE(r.Write("the new backup", 14, error) && r.Seal(error)) << error.Text();
      Trace.clear();
      ASSERT_TRUE(r.PutInPlaceKeepingOld(error, 0x1a2b3c)) << error.Text();
      std::vector<std::string> steps;
      for (const Traced& t : Trace) steps.push_back(t.call + (t.name.rfind(stem, 0) == 0 ? " kept" : " " + t.name));
      const std::vector<std::string> want_steps = {no_replace ? "renameat2 kept" : "renameat kept", "fsync folder ",
                                                   "renameat evday.dat.bak", "fsync folder "};
      std::vector<std::string> tail(steps.end() - std::min(steps.size(), want_steps.size()), steps.end());
      EXPECT_EQ(tail, want_steps);
      EXPECT_EQ(ReadFile(folder.File("evday.dat.bak")), "the new backup");
      const int dir = ::open(folder.path.c_str(), O_RDONLY | O_DIRECTORY);
      const std::vector<std::string> kept = platform::KeptAside(dir, "evday.dat.bak", ::geteuid());
      ::close(dir);
      ASSERT_EQ(kept.size(), 1u);
      EXPECT_EQ(kept[0].rfind(stem, 0), 0u);
      EXPECT_EQ(platform::KeptMark("evday.dat.bak", kept[0]), 0x1a2b3cu) << kept[0];
      EXPECT_EQ(ReadFile(folder.File(kept[0])), "the older backup");
      if (later_step_fails) {
        ASSERT_TRUE(r.PutOldBack(error)) << error.Text();
      } else {
        r.DropOld();
      }
      EXPECT_EQ(ReadFile(folder.File("evday.dat.bak")), later_step_fails ? "the older backup" : "the new backup");
      std::vector<std::string> left;
      for (const auto& e : fs::directory_iterator(folder.path)) left.push_back(e.path().filename().string());
      EXPECT_EQ(left, std::vector<std::string>{"evday.dat.bak"});
    }
  }
}

TEST_F(ReplaceFile, StaleTemporariesOfTheNameAreRemovedAndNothingElse) {
  const std::string stem = std::string(platform::TempPrefix) + "evday.dat.";
  const std::vector<std::string> stale = {stem + "0123456789ab", stem + "ffffffffffff"};
  const std::vector<std::string> kept = {"evday.dat",
                                         stem + "bak.0123456789ab",
                                         stem + "0123",
                                         stem + "0123456789abc",
                                         std::string(platform::TempPrefix) + "gbw.cfg.0123456789ab",
                                         std::string(platform::KeptPrefix) + "evday.dat.0123456789ab",
                                         "other"};
  for (const std::string& name : stale) dir.Write(name, std::string("x"));
  for (const std::string& name : kept) dir.Write(name, std::string("x"));
  const int fd = ::open(dir.path.c_str(), O_RDONLY | O_DIRECTORY);
  platform::RemoveStaleTemporaries(fd, "evday.dat");
  ::close(fd);
  std::vector<std::string> want = kept;
  std::sort(want.begin(), want.end());
  EXPECT_EQ(Entries(), want);
}

// Kept names as a job writes them, with its mark or without one (as
// earlier versions did), are found and read back; anything else at such a
// name is not ours, and a clean-up of temporary files leaves all of them.
TEST_F(ReplaceFile, KeptNamesAreFoundWithTheirMarkAndNothingElse) {
  const std::string stem = std::string(platform::KeptPrefix) + "evday.dat.bak.0123456789ab";
  const struct {
    std::string name;
    bool found;
    std::uint64_t mark;
  } cases[] = {
      {stem, true, 0},
      {stem + ".1a2b3c", true, 0x1a2b3c},
      {stem.substr(0, stem.size() - 12) + "ffffffffffff.ffffffffffffffff", true, 0xffffffffffffffffu},
      {stem + ".", false, 0},
      {stem + ".1A2B", false, 0},
      {stem + ".1ffffffffffffffff", false, 0},  // more than 64 bits
      {stem + "1a2b", false, 0},
      {stem + "-1a2b", false, 0},
      {std::string(platform::KeptPrefix) + "evday.dat.0123456789ab.1a2b", false, 0},  // another file's
  };
  for (const auto& c : cases) dir.Write(c.name, std::string("older"));
  const int fd = ::open(dir.path.c_str(), O_RDONLY | O_DIRECTORY);
  const std::vector<std::string> kept = platform::KeptAside(fd, "evday.dat.bak", ::geteuid());
  platform::RemoveStaleTemporaries(fd, "evday.dat.bak");
  ::close(fd);
  std::vector<std::string> want;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.found) want.push_back(c.name);
    EXPECT_EQ(platform::KeptMark("evday.dat.bak", c.name), c.mark);
  }
  std::sort(want.begin(), want.end());
  EXPECT_EQ(kept, want);
  EXPECT_EQ(Entries().size(), std::size(cases));
}

}  // namespace
