// SPDX-License-Identifier: GPL-2.0-or-later
// gainchart-csv and gainchart-setup as a hostile but realistic user tries
// them: failures that must not pass for success, writers at the same time,
// kills at every step, owners and links, inputs far too large.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/runtime/replace_file.h"
#include "tests/support/support.h"
#include "tests/tools/at_call.h"
#include "utils/csv/csv_table.h"
#include "utils/csv/diary.h"
#include "utils/csv/folder_lock.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;
using testsupport::Background;
using testsupport::BackgroundOptions;
using testsupport::FileExists;
using testsupport::ReadFile;
using testsupport::RunOptions;
using testsupport::RunProgram;
using testsupport::RunResult;
using testsupport::TempDir;

// Diary() lays its bytes out by this record size, so the default three days give four records, 4 ×
// 274 = 1096 bytes.
constexpr std::size_t RecordSize = 274;
// The full path, for the places that start the tool without RunProgram's own name lookup: through
// setpriv in AsNobody and through execv in Measure.
const std::string Tool = testsupport::BinDir() + "/gainchart-csv";

bool Root() { return ::geteuid() == 0; }

// `dir` is the current folder of the run, and `stdin_data` is what an argument of "-" makes the
// tool read.
RunResult Csv(const std::string& dir, std::vector<std::string> args, const std::string& stdin_data = "") {
  RunOptions options;
  options.args = std::move(args);
  options.stdin_data = stdin_data;
  return RunProgram("gainchart-csv", dir, options);
}

// The program as the unprivileged user "nobody" (we are root).
RunResult AsNobody(const std::string& dir, const std::string& program, std::vector<std::string> args,
                   const std::string& stdin_data = "") {
  RunOptions options;
  options.args = std::move(args);
  options.stdin_data = stdin_data;
  return testsupport::RunProgramAs(65534, "", program, dir, options);
}

// Counts line ends, so a last line without one does not count.
int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

std::vector<std::string> Named(const std::string& dir, const char* prefix) {
  return testsupport::FolderNames(dir, prefix);
}

// Temporary files and older files kept aside: none is left once a job ends.
std::vector<std::string> Temporaries(const std::string& dir) {
  std::vector<std::string> found = Named(dir, platform::TempPrefix), kept = Named(dir, platform::KeptPrefix);
  found.insert(found.end(), kept.begin(), kept.end());
  return found;
}

// Every name in the folder with its bytes (or where it points).
std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    files[name] = e.is_symlink() ? "-> " + fs::read_symlink(e.path()).string() : ReadFile(e.path().string());
  }
  return files;
}

// A diary of three days whose other record bytes are the diary's own.
std::string Diary(int days = 3) {
  // One record more than `days`. The content depends on nothing but `days`, so a test can call
  // Diary() again to get the bytes it expects.
  std::string records(RecordSize * (days + 1), '\0');
  // The first six bytes of each record stay zero and the rest are letters taken from the offset in
  // the file. Offset 6 gives 'g', and offset 280, the same place one record later, gives 'u', so a
  // record written to the wrong place shows up in a comparison.
  for (std::size_t i = 0; i < records.size(); ++i)
    if (i % RecordSize >= 6) records[i] = static_cast<char>('a' + i % 26);
  return records;
}

// Sets the weight of day 2 and leaves its gain empty; an update with it reports one changed
// record.
const std::string OneChange = "day,weight,gain\r\n2,150,\r\n";

gaincsv::WeightTable Table(const std::string& csv);

// One line, naming the reason, and nothing claimed done.
void ExpectRefusal(const RunResult& r, const std::string& reason) {
  // The standard error must hold exactly one complete line, and the standard output neither of the
  // words a successful update would use.
  EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
  EXPECT_EQ(Lines(r.err), 1) << r.err;
  EXPECT_THAT(r.err, HasSubstr(reason));
  EXPECT_THAT(r.out, Not(HasSubstr("updated")));
  EXPECT_THAT(r.out, Not(HasSubstr("kept")));
}

// Unmounts at the end of its scope, and only if `ok` was set after a successful mount. Declare it
// after the TempDir it covers: destructors run in reverse order, so the mount is gone before the
// folder is removed.
struct Mounted {
  std::string at;
  bool ok = false;
  ~Mounted() {
    if (ok) ::umount2(at.c_str(), MNT_DETACH);
  }
};

// Each is refused before anything is written: the older backup stays as
// it was, byte for byte.
TEST(CsvFalseSuccess, AFailingRenameOfTheDiaryIsExitOneWithItsReason) {
  if (!Root()) GTEST_SKIP() << "a bind mount and an immutable file need root";
  const std::string diary = Diary(), older = "the older backup, kept";
  {
    SCOPED_TRACE("bind-mounted evday.dat");
    TempDir dir, elsewhere;
    dir.Write("evday.dat", diary);
    dir.Write("evday.dat.bak", older);
    elsewhere.Write("evday.dat", diary);
    Mounted m{dir.File("evday.dat")};
    m.ok = ::mount(elsewhere.File("evday.dat").c_str(), m.at.c_str(), nullptr, MS_BIND, nullptr) == 0;
    if (!m.ok) {
      std::printf("not tried: mounting is not allowed here: %s\n", std::strerror(errno));
    } else {
      const RunResult r = Csv(dir.path, {"update", "-", dir.path}, OneChange);
      // The words say why; no system message repeats it (no call failed).
      ExpectRefusal(r, "");
      EXPECT_EQ(r.err,
                "gainchart-csv: cannot write evday.dat: it is a mount point (a file is mounted over its name), which "
                "renaming the new file into place cannot replace (change the file that is mounted there, or unmount "
                "it first); evday.dat is as it was\n");
      EXPECT_EQ(ReadFile(dir.File("evday.dat")), diary);
      EXPECT_EQ(ReadFile(dir.File("evday.dat.bak")), older);
      EXPECT_EQ(Temporaries(dir.path), std::vector<std::string>{});
    }
  }
  for (const char* mark : {"+i", "+a"}) {
    SCOPED_TRACE(std::string("evday.dat marked ") + mark);
    TempDir dir;
    dir.Write("evday.dat", diary);
    dir.Write("evday.dat.bak", older);
    if (std::system(("chattr " + std::string(mark) + " " + dir.File("evday.dat") + " 2>/dev/null").c_str()) != 0) {
      std::printf("not tried: the file system here has no immutable files\n");
      continue;
    }
    const RunResult r = Csv(dir.path, {"update", "-", dir.path}, OneChange);
    if (std::system(("chattr -i -a " + dir.File("evday.dat")).c_str()) != 0) ADD_FAILURE() << "chattr -i failed";
    ExpectRefusal(r, "");
    EXPECT_EQ(r.err, std::string("gainchart-csv: cannot write evday.dat: it is marked ") +
                         (mark[1] == 'i' ? "immutable (chattr +i)" : "append-only (chattr +a)") +
                         ", which forbids renaming the new file into place (chattr -i -a lets it change, if it is "
                         "meant to); evday.dat is as it was\n");
    EXPECT_EQ(ReadFile(dir.File("evday.dat")), diary);
    EXPECT_EQ(ReadFile(dir.File("evday.dat.bak")), older);
    EXPECT_EQ(Temporaries(dir.path), std::vector<std::string>{});
  }
  {
    SCOPED_TRACE("another user's file in a sticky folder");
    TempDir dir;
    ::chmod(dir.path.c_str(), 01777);
    dir.Write("evday.dat", diary);
    dir.Write("evday.dat.bak", older);
    ::chmod(dir.File("evday.dat").c_str(), 0666);
    const RunResult r = AsNobody(dir.path, Tool, {"update", "-", dir.path}, OneChange);
    ExpectRefusal(r, "");
    EXPECT_EQ(r.err,
              "gainchart-csv: cannot write evday.dat: it belongs to user root (uid 0) in a shared folder whose sticky "
              "bit forbids replacing it (let its owner run this); evday.dat is as it was\n");
    EXPECT_EQ(ReadFile(dir.File("evday.dat")), diary);
    EXPECT_EQ(ReadFile(dir.File("evday.dat.bak")), older);
    EXPECT_EQ(Temporaries(dir.path), std::vector<std::string>{});
  }
}

// A call that fails late in an update, through the seam: the diary stays
// as it was, so does the older backup (or its absence), and the reason is
// that call's (an I/O error at the last look is no change by another
// program).
TEST(CsvFalseSuccess, ALateFailureLeavesTheDiaryAndTheOlderBackupAsTheyWere) {
  using platform::FileCalls;
  static FileCalls real = FileCalls::Real();
  static int code = 0;
  struct Case {
    const char* what;
    void (*install)(FileCalls&);
    int code;
    std::string said;
    bool needs_backup = false;  // a step only an update with an older backup takes
  };
  // The diary's rename, by a swap of names or a plain rename.
  const auto renaming = [](FileCalls& c) {
    c.renameat = [](int a, const char* f, int b, const char* t) {
      if (std::string(t) == "evday.dat") return errno = code, -1;
      return real.renameat(a, f, b, t);
    };
    c.renameat2 = [](int a, const char* f, int b, const char* t, unsigned flags) {
      if (std::string(t) == "evday.dat") return errno = code, -1;
      return real.renameat2(a, f, b, t, flags);
    };
  };
  const Case cases[] = {
      {"the diary's rename", renaming, EIO,
       "renaming the new file into place: Input/output error; evday.dat is as it was\n"},
      {"the diary's rename", renaming, EBUSY,
       "renaming the new file into place: Device or resource busy; evday.dat is as it was\n"},
      {"the diary's rename", renaming, EPERM,
       "renaming the new file into place: Operation not permitted; evday.dat is as it was\n"},
      {"the diary's rename, where the file system cannot swap two names (some removable disks)",
       [](FileCalls& c) {
         c.renameat = [](int a, const char* f, int b, const char* t) {
           if (std::string(t) == "evday.dat") return errno = code, -1;
           return real.renameat(a, f, b, t);
         };
         c.renameat2 = [](int a, const char* f, int b, const char* t, unsigned flags) {
           if (flags & RENAME_EXCHANGE) return errno = EINVAL, -1;
           return real.renameat2(a, f, b, t, flags);
         };
       },
       EIO, "renaming the new file into place: Input/output error; evday.dat is as it was\n"},
      {"the folder's sync after the backup's rename",
       [](FileCalls& c) {
         c.fsync = [](int fd) {
           struct stat st {};
           static bool failed = false;  // the first folder sync only
           if (!failed && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) return failed = true, errno = code, -1;
           return real.fsync(fd);
         };
       },
       EIO,
       "cannot keep the old file as evday.dat.bak: syncing the folder after the rename: Input/output error; "
       "evday.dat not changed\n"},
      {"setting the older backup aside",
       [](FileCalls& c) {
         c.renameat2 = [](int a, const char* f, int b, const char* t, unsigned flags) {
           if (std::string(t).rfind(platform::KeptPrefix, 0) == 0) return errno = code, -1;
           return real.renameat2(a, f, b, t, flags);
         };
       },
       EIO, "cannot keep the old file as evday.dat.bak: setting the old file aside as .gainchart-kept.evday.dat.bak.",
       true},
      {"the new backup's rename",
       [](FileCalls& c) {
         c.renameat = [](int a, const char* f, int b, const char* t) {
           if (std::string(t) == "evday.dat.bak") return errno = code, -1;
           return real.renameat(a, f, b, t);
         };
       },
       EIO,
       "cannot keep the old file as evday.dat.bak: renaming the new file into place: Input/output error; evday.dat "
       "not changed\n"},
      {"the last look before the rename",
       [](FileCalls& c) {
         c.fstatat = [](int d, const char* n, struct stat* st, int f) {
           if (std::string(n) == "evday.dat") return errno = code, -1;
           return real.fstatat(d, n, st, f);
         };
       },
       EIO, "evday.dat: looking at it again before the rename: Input/output error; nothing written\n"},
      {"a user attribute given to the new file",
       [](FileCalls& c) {
         c.fsetxattr = [](int fd, const char* n, const void* v, std::size_t size, int f) {
           if (std::string(n) == "user.note") return errno = code, -1;
           return real.fsetxattr(fd, n, v, size, f);
         };
       },
       ENOSPC, "giving the new file the old one's attribute user.note: No space left on device"},
  };
  const gaincsv::WeightTable table = Table(OneChange);
  for (const Case& c : cases) {
    for (bool had_backup : {true, false}) {
      if (c.needs_backup && !had_backup) continue;
      SCOPED_TRACE(std::string(c.what) + ": " + std::strerror(c.code) +
                   (had_backup ? ", an older backup" : ", no backup before"));
      TempDir dir;
      dir.Write("evday.dat", Diary());
      if (had_backup) dir.Write("evday.dat.bak", std::string("the older backup, kept"));
      if (::setxattr(dir.File("evday.dat").c_str(), "user.note", "week 12", 7, 0) != 0) {
        std::printf("not tried: the temporary folder has no user attributes: %s\n", std::strerror(errno));
        if (c.install != renaming) continue;
      }
      code = c.code;
      const testsupport::ChildResult run = testsupport::RunChild([&] {
        if (::chdir(dir.path.c_str()) != 0 || ::dup2(1, 2) < 0) _exit(98);
        FileCalls calls = real;
        c.install(calls);
        platform::UseFileCalls(&calls);
        _exit(gaincsv::UpdateDiary(table));
      });
      EXPECT_EQ(run.exit_code, 1);
      EXPECT_EQ(Lines(run.out), 1) << run.out;
      EXPECT_THAT(run.out, HasSubstr(c.said));
      EXPECT_THAT(run.out, HasSubstr(std::strerror(c.code)));
      EXPECT_THAT(run.out, Not(HasSubstr("changed by another program")));
      EXPECT_THAT(run.out, Not(HasSubstr("is in place")));
      EXPECT_EQ(ReadFile(dir.File("evday.dat")), Diary());
      if (had_backup) {
        EXPECT_EQ(ReadFile(dir.File("evday.dat.bak")), "the older backup, kept");
      } else {
        EXPECT_FALSE(FileExists(dir.File("evday.dat.bak")));
      }
      EXPECT_EQ(Temporaries(dir.path), std::vector<std::string>{});
    }
  }
}

// Another program writes the diary after the last look and before the
// rename, in place or by renaming a file of its own over it: the update
// says so, and keeps both files.
TEST(CsvUpdate, AWriteBetweenTheLastLookAndTheRenameIsReportedAndKept) {
  TempDir reference;
  reference.Write("evday.dat", Diary());
  ASSERT_EQ(Csv(reference.path, {"update", "-", reference.path}, OneChange).exit_code, 0);
  const gaincsv::WeightTable table = Table(OneChange);
  std::string in_place = Diary();
  in_place.replace(300, 6, "theirs");
  // Another program's write in place, and what the update then says.
  void (*const write_in_place)() = [] {
    const int fd = ::open("evday.dat", O_WRONLY | O_CLOEXEC);
    if (fd < 0 || ::pwrite(fd, "theirs", 6, 300) != 6) _exit(97);
    ::close(fd);
  };
  const std::string written_in_place_said =
      "evday.dat was written by another program while this update put its new file in place: evday.dat holds this "
      "update without that write, evday.dat.other holds that write without this update, and evday.dat.bak holds the "
      "diary as it was before both";
  struct Case {
    const char* what;
    void (*other_program)();  // run just before the diary's rename
    std::string said, kept;
    bool swaps = true;  // whether the file system can swap two names
  };
  const Case cases[] = {
      {"in place", write_in_place, written_in_place_said, in_place},
      {"by a rename",
       [] {
         const int fd = ::open("theirs.new", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
         if (fd < 0 || ::write(fd, "their own file", 14) != 14 || ::close(fd) != 0) _exit(97);
         if (::rename("theirs.new", "evday.dat") != 0) _exit(96);
       },
       "evday.dat was replaced by another program while this update put its new file in place: evday.dat holds this "
       "update without that change, evday.dat.other holds the file that program put there, and evday.dat.bak holds "
       "the diary as it was before both",
       "their own file"},
      {"in place, where the file system cannot swap two names", write_in_place, written_in_place_said, in_place, false},
  };
  static platform::FileCalls real = platform::FileCalls::Real();
  static void (*other)() = nullptr;
  static bool swaps = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.Write("evday.dat", Diary());
    dir.Write("evday.dat.bak", std::string("older"));
    other = c.other_program;
    swaps = c.swaps;
    const testsupport::ChildResult run = testsupport::RunChild([&] {
      if (::chdir(dir.path.c_str()) != 0 || ::dup2(1, 2) < 0) _exit(98);
      platform::FileCalls calls = real;
      // The diary goes into place by a swap of names, or by a rename where
      // the file system cannot swap.
      calls.renameat = [](int a, const char* f, int b, const char* t) {
        if (std::string(t) == "evday.dat") other();
        return real.renameat(a, f, b, t);
      };
      calls.renameat2 = [](int a, const char* f, int b, const char* t, unsigned flags) {
        if (!swaps && (flags & RENAME_EXCHANGE)) return errno = EINVAL, -1;
        if (std::string(t) == "evday.dat") other();
        return real.renameat2(a, f, b, t, flags);
      };
      platform::UseFileCalls(&calls);
      _exit(gaincsv::UpdateDiary(table));
    });
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(Lines(run.out), 1) << run.out;
    EXPECT_THAT(run.out, HasSubstr(c.said));
    EXPECT_EQ(ReadFile(dir.File("evday.dat")), ReadFile(reference.File("evday.dat")));
    EXPECT_EQ(ReadFile(dir.File("evday.dat.other")), c.kept);
    EXPECT_EQ(ReadFile(dir.File("evday.dat.bak")), Diary());
    EXPECT_EQ(Temporaries(dir.path), std::vector<std::string>{});
  }
}

TEST(CsvFalseSuccess, AnUnwritableBackupIsExitOneAndTheDiaryIsUnchanged) {
  const std::string diary = Diary();
  {
    SCOPED_TRACE("evday.dat.bak a folder");
    TempDir dir;
    dir.Write("evday.dat", diary);
    fs::create_directories(dir.File("evday.dat.bak/inside"));
    const RunResult r = Csv(dir.path, {"update", "-", dir.path}, OneChange);
    ExpectRefusal(r, "evday.dat.bak: it is a folder");
    EXPECT_EQ(ReadFile(dir.File("evday.dat")), diary);
    EXPECT_TRUE(fs::is_directory(dir.File("evday.dat.bak/inside")));
  }
  if (!Root()) GTEST_SKIP() << "an immutable backup needs root";
  TempDir dir;
  dir.Write("evday.dat", diary);
  dir.Write("evday.dat.bak", std::string("the state before"));
  if (std::system(("chattr +i " + dir.File("evday.dat.bak") + " 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "the file system here has no immutable files";
  const RunResult r = Csv(dir.path, {"update", "-", dir.path}, OneChange);
  if (std::system(("chattr -i " + dir.File("evday.dat.bak")).c_str()) != 0) ADD_FAILURE() << "chattr -i failed";
  ExpectRefusal(r, "");
  EXPECT_EQ(r.err,
            "gainchart-csv: cannot keep the old file as evday.dat.bak: it is marked immutable (chattr +i), which "
            "forbids renaming the new file into place (chattr -i -a lets it change, if it is meant to); evday.dat "
            "not changed\n");
  EXPECT_EQ(ReadFile(dir.File("evday.dat")), diary);
  EXPECT_EQ(ReadFile(dir.File("evday.dat.bak")), "the state before");
  EXPECT_EQ(Temporaries(dir.path), std::vector<std::string>{});
}

// gainchart-setup copying into a full file system or an unwritable folder.
struct Installation {
  // Must be declared before `program`, whose initializer calls root.File().
  TempDir root;
  std::string program = root.File("bin/gainchart-setup");
  // Builds a bin and share tree with just two data files, so the tests can name every file the
  // program should try to copy. The root is opened to 0755 so that AsNobody can reach the program
  // inside it.
  Installation() {
    fs::create_directories(root.File("bin"));
    fs::create_directories(root.File("share/gainchart"));
    fs::copy_file(testsupport::BinDir() + "/gainchart-setup", program);
    root.Write("share/gainchart/SANS.CHR", std::string("sans"));
    // 256 KiB, twice the 128 KiB file system mounted in the test below, while the four bytes of
    // SANS.CHR fit there with ease.
    root.Write("share/gainchart/BIG.BGI", std::string(256 << 10, 'b'));
    ::chmod(root.path.c_str(), 0755);
  }
};

TEST(SetupFalseSuccess, AFailedCopyIsNamedWithItsReasonAndNotCalledCopied) {
  Installation inst;
  if (Root()) {
    SCOPED_TRACE("a nearly full file system");
    TempDir dir;
    Mounted m{dir.path};
    if (::mount("tmpfs", dir.path.c_str(), "tmpfs", 0, "size=128k") != 0)
      GTEST_SKIP() << "mounting is not allowed here: " << std::strerror(errno);
    // Set only now, so that a failed mount is never followed by an unmount.
    m.ok = true;
    RunOptions options;
    options.args = {dir.path};
    const RunResult r = RunProgram(inst.program, dir.path, options);
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr("copied: SANS.CHR\n"));
    EXPECT_THAT(r.out, HasSubstr("could not be copied: BIG.BGI\n"));
    // MatchesRegex has to match the whole text, and [^\n]* cannot cross a line end. This therefore
    // also proves that the error output is one line and holds no complaint about SANS.CHR.
    EXPECT_THAT(r.err, MatchesRegex("gainchart-setup: cannot copy [^\n]*BIG.BGI: [^\n]*No space left on device\n"));
    EXPECT_FALSE(FileExists(dir.File("BIG.BGI")));
    EXPECT_EQ(Temporaries(dir.path), std::vector<std::string>{});
  }
  SCOPED_TRACE("an unwritable folder");
  TempDir dir;
  ::chmod(dir.path.c_str(), 0555);
  RunResult r;
  // Root is not held back by the mode 0555, so a root run has to hand the program to another user
  // to see the failure.
  if (Root()) {
    r = AsNobody(dir.path, inst.program, {dir.path});
  } else {
    RunOptions options;
    options.args = {dir.path};
    r = RunProgram(inst.program, dir.path, options);
  }
  EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
  // The line break in front keeps the expected "could not be copied:" from matching as well.
  EXPECT_THAT(r.out, Not(HasSubstr("\ncopied:")));
  EXPECT_THAT(r.out, HasSubstr("could not be copied: BIG.BGI SANS.CHR\n"));
  // One line for each of the two files: the first failure must not stop the program from trying
  // and reporting the second.
  EXPECT_EQ(Lines(r.err), 2) << r.err;
  EXPECT_THAT(r.err, HasSubstr(std::strerror(EACCES)));
}

// Twenty updates of one folder at once, each of another day: every change
// is there afterwards, or the one that could not take the lock said so.
TEST(CsvConcurrency, TwentyUpdatesAtOnceLoseNoChange) {
  TempDir dir;
  dir.Write("evday.dat", Diary(3));
  constexpr int Writers = 20;
  std::vector<std::unique_ptr<TempDir>> io;
  std::vector<std::unique_ptr<Background>> runs;
  for (int i = 0; i < Writers; ++i) {
    // Each writer gets a folder of its own for its CSV and for the output files Background makes,
    // so the shared folder holds only what the tool puts there. `io` is declared before `runs`, so
    // these folders outlive the processes using them.
    io.push_back(std::make_unique<TempDir>());
    const int day = 10 + i;
    // Writer 0 sets day 10 to 110 and writer 19 sets day 29 to 129. The days differ, so no writer
    // can hide the loss of another's change, and all lie beyond the four records the diary starts
    // with.
    io.back()->Write("w.csv", "day,weight,gain\r\n" + std::to_string(day) + "," + std::to_string(100 + day) + ",\r\n");
  }
  for (int i = 0; i < Writers; ++i) {
    BackgroundOptions options;
    options.args = {"update", io[i]->File("w.csv"), dir.path};
    // All writers are started before the first one is waited for; waiting inside this loop would
    // run them one after another.
    runs.push_back(std::make_unique<Background>("gainchart-csv", io[i]->path, options));
  }
  std::vector<bool> done(Writers);
  for (int i = 0; i < Writers; ++i) {
    const int status = runs[i]->Wait(120);
    ASSERT_TRUE(WIFEXITED(status)) << i;
    const int code = WEXITSTATUS(status);
    // Exit 1 is accepted only when the message names the lock file. Any other failure is an error
    // of the test.
    if (code == 1) {
      EXPECT_THAT(runs[i]->Err(), HasSubstr("evday.dat.lock")) << i;
    } else {
      EXPECT_EQ(code, 0) << i << ": " << runs[i]->Err();
      done[i] = true;
    }
  }
  const RunResult exported = Csv(dir.path, {"export", dir.path});
  for (int i = 0; i < Writers; ++i) {
    const int day = 10 + i;
    // The line break before and the comma after tie the match to whole fields: "\r\n10,110,"
    // cannot be found inside a longer number.
    const std::string row = "\r\n" + std::to_string(day) + "," + std::to_string(100 + day) + ",";
    if (done[i]) {
      EXPECT_THAT(exported.out, HasSubstr(row)) << "the change of writer " << i << " was lost";
    } else {
      EXPECT_THAT(exported.out, Not(HasSubstr(row))) << "writer " << i << " gave up, but its change was made";
    }
  }
  // On a quick disk all of them get their turn within the lock's wait.
  EXPECT_GE(std::count(done.begin(), done.end(), true), 1);
  // How many writers get their turn depends on the speed of the machine, so the number is printed
  // and only a minimum of one is required.
  std::printf("%d of %d writers took the lock\n", static_cast<int>(std::count(done.begin(), done.end(), true)),
              Writers);
  EXPECT_EQ(Temporaries(dir.path), std::vector<std::string>{});
}

// /proc/locks shows a process waiting for a flock with "->".
bool WaitsForALock(pid_t pid) {
  // Both conditions are needed, because a lock that is held is listed with its process id too,
  // only without the arrow. The spaces around the id keep 12 from matching 123.
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);)
    if (line.find("->") != std::string::npos && line.find(" " + std::to_string(pid) + " ") != std::string::npos)
      return true;
  return false;
}

TEST(CsvLock, AnUpdateWaitsForTheLockAndGivesUpAfterItsStatedWait) {
  TempDir dir, io;
  dir.Write("evday.dat", Diary());
  io.Write("w.csv", OneChange);
  // The test plays the other writer. O_CLOEXEC matters: a flock lasts until every copy of its
  // descriptor is closed, so a copy inherited by the started tool would keep the lock held after
  // the close below.
  const int held = ::open(dir.File(gaincsv::LockFile).c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  BackgroundOptions options;
  options.args = {"update", io.File("w.csv"), dir.path};
  Background run("gainchart-csv", io.path, options);
  // Waits until the tool is really blocked on the lock, so that the next check sees the diary
  // during the wait and not before the tool got that far.
  ASSERT_TRUE(run.WaitUntil([&] { return WaitsForALock(run.pid); }));
  EXPECT_EQ(ReadFile(dir.File("evday.dat")), Diary());
  ::close(held);  // the other writer is done
  const int status = run.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << run.Err();
  EXPECT_THAT(run.Out(), HasSubstr("updated evday.dat: 1 record changed"));

  // Held beyond the wait: refused, said so, nothing written (a short wait
  // here), also for a caller that started with SIGALRM blocked, whose mask
  // is as it was afterwards.
  const int again = ::open(dir.File(gaincsv::LockFile).c_str(), O_RDONLY | O_CLOEXEC);
  // Opened without O_CREAT, so the lock file must still exist after the finished run. A flock
  // belongs to an open file and not to a process, which is why this descriptor can shut out the
  // FolderLock taken below in the same process.
  ASSERT_EQ(::flock(again, LOCK_EX), 0);
  gaincsv::FolderLock lock;
  std::string why;
  sigset_t alarm_only, before, after;
  sigemptyset(&alarm_only);
  sigaddset(&alarm_only, SIGALRM);
  sigprocmask(SIG_BLOCK, &alarm_only, &before);
  EXPECT_FALSE(lock.Take(dir.path, why, 1));
  // Does two things at once: it puts the test's own mask back and stores in `after` the mask
  // Take() left behind, where SIGALRM must still be blocked.
  sigprocmask(SIG_SETMASK, &before, &after);
  EXPECT_EQ(sigismember(&after, SIGALRM), 1);
  EXPECT_THAT(why, HasSubstr("another update or import of this diary has held it for 1 seconds"));
  ::close(again);
  // The same object that was just refused must be able to take the lock once it is free.
  EXPECT_TRUE(lock.Take(dir.path, why, 1)) << why;
}

TEST(CsvOwnership, OwnerGroupAndModeAreKeptForTheDiaryAndItsBackup) {
  TempDir dir;
  dir.Write("evday.dat", Diary());
  ::chmod(dir.File("evday.dat").c_str(), 0640);
  if (Root()) {
    // Ids that differ from the user running the tool, so files merely created by it would not pass
    // the checks below.
    ASSERT_EQ(::chown(dir.File("evday.dat").c_str(), 1234, 5678), 0);
  }
  const RunResult r = Csv(dir.path, {"update", "-", dir.path}, OneChange);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  for (const char* name : {"evday.dat", "evday.dat.bak"}) {
    struct stat st {};
    ASSERT_EQ(::stat(dir.File(name).c_str(), &st), 0);
    // The mask 07777 includes the set-id and sticky bits, so none of those may have been added
    // either.
    EXPECT_EQ(st.st_mode & 07777, 0640u) << name;
    if (Root()) {
      EXPECT_EQ(st.st_uid, 1234u) << name;
      EXPECT_EQ(st.st_gid, 5678u) << name;
    }
  }
  // A private diary's new files are private, whatever the umask.
  TempDir fresh;
  // An import into an empty folder creates both files, with no old file whose mode could be
  // copied. Neither may carry a permission bit for group or others.
  ASSERT_EQ(Csv(fresh.path, {"import", "-", fresh.path, "--base", "100"}, OneChange).exit_code, 0);
  for (const char* name : {"evday.dat", "gbw.cfg"}) {
    struct stat st {};
    ASSERT_EQ(::stat(fresh.File(name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u) << name;
  }
  // Placed last so that the modes are checked without root as well.
  if (!Root()) GTEST_SKIP() << "owners other than ours need root";
}

// Another local user watching the folder through fifty updates of a
// private diary never reads a byte of it.
TEST(CsvPrivacy, AnotherUserNeverReadsAPrivateDiaryWhileItIsReplaced) {
  if (!Root()) GTEST_SKIP() << "another user needs root";
  TempDir dir;
  ::chmod(dir.path.c_str(), 0755);
  // 281 records, 76,994 bytes. The folder's mode 0755 lets the watcher list and try every name, so
  // only the modes of the files themselves keep it out.
  dir.Write("evday.dat", Diary(280));
  ::chmod(dir.File("evday.dat").c_str(), 0600);
  // Lies beside the watched folder, not in it, so the watcher never comes across it in its scan.
  const std::string stop = dir.path + ".stop";
  std::fflush(nullptr);
  const pid_t watcher = ::fork();
  if (watcher == 0) {
    // The group has to change first, because after setuid the process no longer has the right to
    // do it. Status 99 stands for a failure here, which is why the count below stops at 98.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(99);
    int reads = 0;
    char byte;
    while (::access(stop.c_str(), F_OK) != 0) {
      for (const auto& e : fs::directory_iterator(dir.path)) {
        const int fd = ::open(e.path().c_str(), O_RDONLY | O_NONBLOCK);
        if (fd >= 0 && ::read(fd, &byte, 1) == 1) ++reads;  // the empty lock file gives nothing
        if (fd >= 0) ::close(fd);
      }
    }
    // An exit status keeps only eight bits, so 256 reads would come out as 0, the value for
    // success, without this limit.
    _exit(std::min(reads, 98));
  }
  // The watcher stops however the loop ends, so that it never outlives the test.
  bool updated = true;
  // The weight runs from 100 to 149, one step each round. A repeated value would change nothing,
  // and an update that changes nothing does not write, so there would be no replacement to watch.
  for (int i = 0; i < 50 && updated; ++i) {
    const RunResult r =
        Csv(dir.path, {"update", "-", dir.path}, "day,weight,gain\r\n9," + std::to_string(100 + i) + ",\r\n");
    updated = r.exit_code == 0;
    EXPECT_EQ(r.exit_code, 0) << r.err;
  }
  std::ofstream(stop) << "";
  int status = 0;
  ::waitpid(watcher, &status, 0);
  fs::remove(stop);
  // Checked only after the watcher has been collected and the stop file removed, because a failing
  // ASSERT returns from the test at once.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "times the other user read the diary";
}

TEST(CsvLinks, ASymbolicLinkKeepsPointingAtTheUpdatedFileAndAHardLinkIsRefused) {
  TempDir dir;
  fs::create_directories(dir.File("store"));
  dir.Write("store/evday.dat", Diary());
  ASSERT_EQ(::symlink("store/evday.dat", dir.File("evday.dat").c_str()), 0);
  RunResult r = Csv(dir.path, {"update", "-", dir.path}, OneChange);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("the old file is kept as store/evday.dat.bak\n"));
  EXPECT_TRUE(fs::is_symlink(dir.File("evday.dat")));
  EXPECT_EQ(ReadFile(dir.File("store/evday.dat.bak")), Diary());
  EXPECT_NE(ReadFile(dir.File("store/evday.dat")), Diary());
  EXPECT_EQ(ReadFile(dir.File("evday.dat")), ReadFile(dir.File("store/evday.dat")));

  ASSERT_EQ(::link(dir.File("store/evday.dat").c_str(), dir.File("store/copy").c_str()), 0);
  const std::string before = ReadFile(dir.File("store/evday.dat"));
  r = Csv(dir.path, {"update", "-", dir.path}, "day,weight,gain\r\n3,160,\r\n");
  ExpectRefusal(r, "2 hard links");
  EXPECT_EQ(ReadFile(dir.File("store/evday.dat")), before);
  EXPECT_EQ(ReadFile(dir.File("store/evday.dat.bak")), Diary());
}

using testtools::AtCall;

// The program as another user: `uid` with its own group and `groups` more.
RunResult AsUser(uid_t uid, const std::string& groups, const std::string& dir, const std::string& program,
                 std::vector<std::string> args, const std::string& stdin_data = "") {
  RunOptions options;
  options.args = std::move(args);
  options.stdin_data = stdin_data;
  return testsupport::RunProgramAs(uid, groups, program, dir, options);
}

constexpr uid_t Owner = 4242, Member = 4343;  // the member is in the owner's group

// The update as the tool makes it, in a child of this process run as
// `runner` (with no other group), with `calls` as the module's system
// calls. The saved user id stays root's, for a hook that plays another user.
testsupport::ChildResult UpdateAs(uid_t runner, const std::string& dir, const platform::FileCalls& calls) {
  const gaincsv::WeightTable table = Table(OneChange);
  return testsupport::RunChild([&] {
    if (::dup2(1, 2) < 0 || ::setgroups(0, nullptr) != 0 || ::setresgid(runner, runner, runner) != 0 ||
        ::setresuid(runner, runner, 0) != 0)
      _exit(98);
    platform::UseFileCalls(&calls);
    platform::FileError error;
    if (!platform::EnterFolder(dir, error)) {
      std::fprintf(stderr, "gainchart-csv: %s; nothing written\n", error.Text().c_str());
      _exit(1);
    }
    _exit(gaincsv::UpdateDiary(table));
  });
}

// A member's swap of the folder `Swapped` for a link to the owner's private
// folder, made as root for a moment in the process that runs the update.
struct Swap {
  static inline std::string folder, aside, secret;
  static void Act() {
    const uid_t me = ::geteuid();
    if (::seteuid(0) != 0) _exit(95);
    const bool made = ::rename(folder.c_str(), aside.c_str()) == 0 && ::symlink(secret.c_str(), folder.c_str()) == 0 &&
                      ::lchown(folder.c_str(), Member, Owner) == 0;
    if (::seteuid(me) != 0 || !made) _exit(94);
  }
};

// Links at the diary's names and on the way to them, placed by whom and
// where: followed only where no one but the user running the tool (or
// root) could have placed them. A race: the member swaps a folder on the
// way for a link at each system call of the update in turn; what was
// looked at is what is used, so the owner's private folder is never
// written, whatever the moment.
TEST(CsvLinks, ALinkAnotherUserCouldHavePlacedIsRefusedWithItsOwner) {
  if (!Root()) GTEST_SKIP() << "links of other users need root (setpriv)";
  const std::string diary = Diary();
  struct Case {
    const char* what;
    uid_t runner;           // who runs the update: the owner or root
    uid_t link_maker;       // who places the link
    mode_t folder_mode;     // of the diary's folder, owned by the owner
    const char* link_name;  // where the link is placed
    bool followed;
    const char* dir = nullptr;  // the folder given to the tool, below the shared one
    bool race = false;          // "real" swapped for a link at a call of the update, not before it
  } cases[] = {
      {"a member's link in the group folder, run by the owner", Owner, Member, 02775, "evday.dat", false},
      {"a member's link in the group folder, run by root", 0, Member, 02775, "evday.dat", false},
      {"a member's link in a sticky shared folder, run by root", 0, Member, 01777, "evday.dat", false},
      {"a member's link at the folder its own link names", Owner, Member, 02775, "store", false},
      {"a member's link at the lock", Owner, Member, 02775, "evday.dat.lock", false},
      {"a member's link at the backup", Owner, Member, 02775, "evday.dat.bak", false},
      {"the owner's own link in the group folder", Owner, Owner, 02775, "evday.dat", true},
      {"the owner's own link in a private folder", Owner, Owner, 0700, "evday.dat", true},
      {"root's link in the owner's private folder", Owner, 0, 0700, "evday.dat", true},
      {"a member's link on the way to the folder given", Owner, Member, 02775, "real", false, "real"},
      {"a member's link on the way to the folder given, run by root", 0, Member, 02775, "real", false, "real"},
      {"the owner's own link on the way to the folder given", Owner, Owner, 02775, "real", true, "real"},
      {"a member's swap of the folder the owner's link names", Owner, Member, 02775, "real", false, nullptr, true},
      {"a member's swap of the folder root's link names", 0, Member, 02775, "real", false, nullptr, true},
      {"a member's swap of the folder given", Owner, Member, 02775, "real", false, "real", true},
  };
  for (const Case& c : cases) {
    for (const bool has_openat2 : {true, false}) {
      if (!has_openat2 && !c.race) continue;
      SCOPED_TRACE(std::string(c.what) + (has_openat2 ? "" : ", a kernel without openat2"));
      AtCall::has_openat2 = has_openat2;
      for (int call = 1; call < 1000; ++call) {
        SCOPED_TRACE(c.race ? "swapped at call " + std::to_string(call) : "placed before");
        TempDir top;
        ::chmod(top.path.c_str(), 0755);
        // The owner's private notes, and the diary the owner's own links name.
        const std::string secret = top.File("private"), shared = top.File("shared");
        const std::string real = shared + "/real", aside = shared + "/aside";
        fs::create_directories(secret);
        top.Write("private/notes.txt", std::string("private notes, not a diary"));
        top.Write("private/evday.dat", diary);
        fs::create_directories(real);
        top.Write("shared/real/evday.dat", diary);
        for (const std::string& p :
             {secret, secret + "/notes.txt", secret + "/evday.dat", shared, real, real + "/evday.dat"})
          ASSERT_EQ(::chown(p.c_str(), Owner, Owner), 0);
        ::chmod(secret.c_str(), 0700);
        ::chmod(shared.c_str(), c.folder_mode);
        ::chmod(real.c_str(), c.folder_mode & 0777);
        const std::string name = c.link_name, dir = c.dir ? shared + "/" + c.dir : shared;
        if (name == "store") {  // the owner's link names store/evday.dat; store is the member's
          ASSERT_EQ(AsUser(Owner, "", shared, "/bin/ln", {"-s", "store/evday.dat", "evday.dat"}).exit_code, 0);
        } else if (name == "real" && !c.dir) {  // the runner's link names real/evday.dat
          ASSERT_EQ(AsUser(c.runner, "", shared, "/bin/ln", {"-s", "real/evday.dat", "evday.dat"}).exit_code, 0);
        } else if (name != "evday.dat" && name != "real") {
          top.Write("shared/evday.dat", diary);
          ASSERT_EQ(::chown((shared + "/evday.dat").c_str(), Owner, Owner), 0);
        }
        if (name == "real" && !c.race) fs::rename(real, aside);
        // Where the diary that is updated is, when it is.
        std::string updated = real + "/evday.dat";
        if (!c.race) {
          const std::string points_at = name == "evday.dat" && c.followed   ? "real/evday.dat"
                                        : name == "real" && c.followed      ? "aside"
                                        : name == "store" || name == "real" ? secret
                                                                            : secret + "/notes.txt";
          const RunResult placed =
              AsUser(c.link_maker, std::to_string(Owner), shared, "/bin/ln", {"-s", points_at, name});
          ASSERT_EQ(placed.exit_code, 0) << placed.err;
          if (name == "real") updated = aside + "/evday.dat";
        }
        RunResult r;
        if (c.race) {
          Swap::folder = real, Swap::aside = aside, Swap::secret = secret;
          AtCall::countdown = call;
          AtCall::act = Swap::Act;
          const testsupport::ChildResult run = UpdateAs(c.runner, dir, AtCall::Calls());
          r.exit_code = run.exit_code, r.err = run.out;
          if (fs::is_symlink(real)) {
            updated = aside + "/evday.dat";
          } else {
            std::printf("%s%s: swapped at each of %d calls\n", c.what, has_openat2 ? "" : " (no openat2)", call - 1);
            call = 1000;  // the update made fewer calls: done
          }
        } else {
          call = 1000;
          r = c.runner == 0 ? Csv(shared, {"update", "-", dir}, OneChange)
                            : AsUser(c.runner, "", shared, Tool, {"update", "-", dir}, OneChange);
        }
        if (c.followed || (c.race && r.exit_code == 0)) {
          EXPECT_EQ(r.exit_code, 0) << r.err;
          if (name == "evday.dat") {
            EXPECT_TRUE(fs::is_symlink(shared + "/evday.dat"));
          }
          EXPECT_NE(ReadFile(updated), diary);
          EXPECT_EQ(ReadFile(updated + ".bak"), diary);
        } else {
          ExpectRefusal(r, "made by user uid " + std::to_string(Member) + ", not by you");
          EXPECT_THAT(r.err, Not(HasSubstr("Too many levels")));
          EXPECT_THAT(r.err, HasSubstr(name));
          EXPECT_EQ(ReadFile(updated), diary);
        }
        // What the links pointed at is untouched, and nothing was put beside it.
        EXPECT_EQ(ReadFile(secret + "/notes.txt"), "private notes, not a diary");
        EXPECT_EQ(ReadFile(secret + "/evday.dat"), diary);
        EXPECT_FALSE(FileExists(secret + "/notes.txt.bak"));
        EXPECT_FALSE(FileExists(secret + "/evday.dat.bak"));
        EXPECT_FALSE(FileExists(secret + "/evday.dat.lock"));
        EXPECT_EQ(Temporaries(secret), std::vector<std::string>{});
        EXPECT_EQ(Temporaries(shared), std::vector<std::string>{});
        EXPECT_EQ(Temporaries(fs::is_directory(aside) ? aside : real), std::vector<std::string>{});
        if (::testing::Test::HasFailure()) break;
      }
    }
  }
  AtCall::has_openat2 = true;
}

// A member's swap of the owner's link at the diary's name for a link of the
// member's own to the owner's private diary.
struct SwapLink {
  static inline std::string at, secret;
  static void Act() {
    const uid_t me = ::geteuid();
    if (::seteuid(0) != 0) _exit(95);
    const std::string fresh = at + ".member";
    const bool made = ::symlink(secret.c_str(), fresh.c_str()) == 0 && ::lchown(fresh.c_str(), Member, Owner) == 0 &&
                      ::rename(fresh.c_str(), at.c_str()) == 0;
    if (::seteuid(me) != 0 || !made) _exit(94);
  }
};

// The link at the name that was judged is the link that is read: a swap at
// any moment gives the owner's folder updated or the member's link refused,
// never the private diary written.
TEST(CsvLinks, ALinkAtTheNameSwappedAtAnyMomentIsNeverFollowedUnjudged) {
  if (!Root()) GTEST_SKIP() << "links of other users need root (setpriv)";
  const std::string diary = Diary();
  for (int call = 1; call < 1000; ++call) {
    SCOPED_TRACE("swapped at call " + std::to_string(call));
    TempDir top;
    ::chmod(top.path.c_str(), 0755);
    const std::string secret = top.File("private"), shared = top.File("shared"), real = shared + "/real";
    fs::create_directories(secret);
    fs::create_directories(real);
    top.Write("private/evday.dat", diary);
    top.Write("shared/real/evday.dat", diary);
    for (const std::string& p : {secret, secret + "/evday.dat", shared, real, real + "/evday.dat"})
      ASSERT_EQ(::chown(p.c_str(), Owner, Owner), 0);
    ::chmod(secret.c_str(), 0700);
    ::chmod(shared.c_str(), 02775);
    ASSERT_EQ(AsUser(Owner, "", shared, "/bin/ln", {"-s", "real/evday.dat", "evday.dat"}).exit_code, 0);
    SwapLink::at = shared + "/evday.dat", SwapLink::secret = secret + "/evday.dat";
    AtCall::countdown = call;
    AtCall::act = SwapLink::Act;
    const testsupport::ChildResult run = UpdateAs(Owner, shared, AtCall::Calls());
    const bool swapped = fs::symlink_status(shared + "/evday.dat").type() == fs::file_type::symlink &&
                         fs::read_symlink(shared + "/evday.dat") == secret + "/evday.dat";
    EXPECT_EQ(ReadFile(secret + "/evday.dat"), diary);
    EXPECT_FALSE(FileExists(secret + "/evday.dat.bak"));
    EXPECT_FALSE(FileExists(secret + "/evday.dat.lock"));
    EXPECT_EQ(Temporaries(secret), std::vector<std::string>{});
    if (run.exit_code != 0) EXPECT_THAT(run.out, HasSubstr("made by user uid " + std::to_string(Member)));
    else EXPECT_NE(ReadFile(real + "/evday.dat"), diary);
    if (!swapped || ::testing::Test::HasFailure()) break;  // the update made fewer calls: done
  }
  AtCall::act = AtCall::Kill;
}

// What a command prints, and whether it succeeded.
bool Shell(const std::string& command, std::string& out) {
  out.clear();
  std::FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (!p) return false;
  char buffer[512];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
  return ::pclose(p) == 0;
}

// The diary's access list and "user." attribute, kept by import (the list
// the folder's default gives a new file) and by update (the diary's own,
// on the new file and its backup), on the temporary folder's file system
// and on a tmpfs.
TEST(CsvAttributes, AnAccessListAndAUserAttributeAreKeptAcrossImportAndUpdate) {
  std::string said;
  if (!Shell("command -v setfacl && command -v getfacl && command -v setfattr", said))
    GTEST_SKIP() << "setfacl, getfacl or setfattr is not installed (Debian's acl and attr)";
  TempDir top;
  std::vector<std::string> folders = {top.File("disk")};
  fs::create_directories(folders[0]);
  Mounted tmpfs{top.File("tmpfs")};
  fs::create_directories(tmpfs.at);
  tmpfs.ok = Root() && ::mount("tmpfs", tmpfs.at.c_str(), "tmpfs", 0, "size=4m") == 0;
  if (tmpfs.ok) folders.push_back(tmpfs.at);
  else std::printf("not tried on a tmpfs: mounting is not allowed here\n");
  for (const std::string& dir : folders) {
    SCOPED_TRACE(dir);
    const std::string diary = dir + "/evday.dat", bak = diary + ".bak";
    if (!Shell("setfacl -d -m u:4343:rw " + dir, said)) {
      std::printf("not tried in %s: its file system has no access control lists\n", dir.c_str());
      continue;
    }
    ASSERT_EQ(Csv(dir, {"import", "-", dir}, OneChange).exit_code, 0);
    std::string inherited, now;
    ASSERT_TRUE(Shell("getfacl -cn " + diary, inherited));
    EXPECT_THAT(inherited, HasSubstr("user:4343:rw-")) << "the folder's default list was not given to the new file";
    // The owner opens it to a partner and closes it to the group.
    ASSERT_TRUE(
        Shell("setfacl -m u:1001:rw,g::---,m::rw " + diary + " && setfattr -n user.note -v 'week 12' " + diary, said));
    std::string list;
    ASSERT_TRUE(Shell("getfacl -cn " + diary, list));
    const RunResult r = Csv(dir, {"update", "-", dir}, "day,weight,gain\r\n2,151,\r\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    for (const std::string& file : {diary, bak}) {
      SCOPED_TRACE(file);
      ASSERT_TRUE(Shell("getfacl -cn " + file, now));
      EXPECT_EQ(now, list);
      EXPECT_THAT(now, HasSubstr("group::---"));
      ASSERT_TRUE(Shell("getfattr --only-values -n user.note " + file, now));
      EXPECT_EQ(now, "week 12");
    }
    // A diary without a list gets none from the folder's default.
    ASSERT_TRUE(Shell("setfacl -b " + diary, said));
    ASSERT_EQ(Csv(dir, {"update", "-", dir}, "day,weight,gain\r\n2,152,\r\n").exit_code, 0);
    ASSERT_TRUE(Shell("getfacl -cn " + diary, now));
    EXPECT_THAT(now, Not(HasSubstr("user:4343")));
  }
}

// The reasons given where something else happened than a held lock, a
// change by another program, a missing file.
TEST(CsvReasons, ASignalDuringTheLockWaitIsToldAsASignal) {
  TempDir dir, io;
  dir.Write("evday.dat", Diary());
  io.Write("w.csv", OneChange);
  const int held = ::open(dir.File(gaincsv::LockFile).c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  BackgroundOptions options;
  options.args = {"update", io.File("w.csv"), dir.path};
  Background run("gainchart-csv", io.path, options);
  ASSERT_TRUE(run.WaitUntil([&] { return WaitsForALock(run.pid); }));
  const auto start = std::chrono::steady_clock::now();
  ::kill(run.pid, SIGALRM);
  const int status = run.Wait();
  ::close(held);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_THAT(run.Err(), HasSubstr("the wait for another update or import of this diary to finish was cut short by "
                                   "a signal; evday.dat not changed"));
  EXPECT_THAT(run.Err(), Not(HasSubstr("has held it")));
  EXPECT_EQ(ReadFile(dir.File("evday.dat")), Diary());
}

TEST(CsvReasons, APipeNamedAsTheCsvIsReadAsAStream) {
  TempDir dir, io;
  dir.Write("evday.dat", Diary());
  io.Write("w.csv", OneChange);
  RunOptions options;
  options.args = {"-c", Tool + " update <(cat w.csv) " + dir.path};
  const RunResult r = RunProgram("/bin/bash", io.path, options);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("updated evday.dat: 1 record changed"));
  EXPECT_EQ(ReadFile(dir.File("evday.dat.bak")), Diary());
  // A folder is still no CSV, and says what it is.
  const RunResult folder = Csv(dir.path, {"update", io.path, dir.path});
  EXPECT_EQ(folder.exit_code, 1);
  EXPECT_THAT(folder.err, HasSubstr("not a CSV file but a folder"));
  // A missing CSV is said once; one that cannot be opened gives the reason.
  const RunResult missing = Csv(dir.path, {"update", io.File("none.csv"), dir.path});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.err, "gainchart-csv: " + io.File("none.csv") + ": no such CSV file\n");
  if (!Root()) return;
  ::chmod(io.File("w.csv").c_str(), 0);
  ::chmod(dir.path.c_str(), 0777);
  const RunResult closed = AsNobody(dir.path, Tool, {"update", io.File("w.csv"), dir.path});
  EXPECT_EQ(closed.exit_code, 1);
  EXPECT_EQ(closed.err, "gainchart-csv: " + io.File("w.csv") + ": opening it: " + std::strerror(EACCES) + "\n");
}

gaincsv::WeightTable Table(const std::string& csv) {
  gaincsv::WeightTable table;
  gaincsv::CsvError error;
  EXPECT_TRUE(gaincsv::ReadWeightTable(csv, table, error)) << error.message;
  return table;
}

// Runs `job` in a child in `dir`, killed at its n-th call; -1 when killed.
int RunKilledAt(const std::string& dir, int n, const std::function<int()>& job) {
  return testsupport::RunChild([&] {
           if (::chdir(dir.c_str()) != 0) _exit(98);
           AtCall::countdown = n;
           AtCall::act = AtCall::Kill;
           const platform::FileCalls killing = AtCall::Calls();
           platform::UseFileCalls(&killing);
           _exit(job());
         })
      .exit_code;
}

TEST(CsvKill, AnImportKilledAtAnyStepLeavesNothingOrAllAndARetrySucceeds) {
  const std::string csv = "day,weight,gain\r\n1,120,\r\n5,121.5,\r\n";
  TempDir reference;
  ASSERT_EQ(Csv(reference.path, {"import", "-", reference.path, "--base", "100"}, csv).exit_code, 0);
  const std::string records = ReadFile(reference.File("evday.dat")), config = ReadFile(reference.File("gbw.cfg"));
  const gaincsv::WeightTable table = Table(csv);
  gaincsv::NewSettings settings;
  // Has to agree with the "--base 100" of the reference run, because gbw.cfg is compared with that
  // run's byte for byte.
  settings.base = {0x87, 0, 0, 0, 0, 0x48};  // 100
  int n = 1;
  for (;; ++n) {
    SCOPED_TRACE("killed at call " + std::to_string(n));
    TempDir dir;
    const int code = RunKilledAt(dir.path, n, [&] { return gaincsv::ImportDiary(table, settings); });
    // The diary is the last file to appear: wherever it exists, it and gbw.cfg must both be
    // complete. The reverse is allowed, so gbw.cfg may stand alone.
    if (FileExists(dir.File("evday.dat"))) {
      EXPECT_EQ(ReadFile(dir.File("evday.dat")), records) << "a part of the diary";
      EXPECT_EQ(ReadFile(dir.File("gbw.cfg")), config);
    }
    if (FileExists(dir.File("gbw.cfg"))) {
      EXPECT_EQ(ReadFile(dir.File("gbw.cfg")), config);
    }
    // The first n that the job survives ends the loop. It is one more than the number of counted
    // calls: with 9 calls, n = 10 is the first to return 0.
    if (code == 0) break;
    EXPECT_EQ(code, -1);
    const RunResult retry = Csv(dir.path, {"import", "-", dir.path, "--base", "100"}, csv);
    // A retry may be refused only when the diary is already there. A gbw.cfg left alone must not
    // stop it.
    if (FileExists(dir.File("evday.dat")) && retry.exit_code == 1) {
      EXPECT_THAT(retry.err, HasSubstr("exists already"));  // the kill came after the import was done
    } else {
      EXPECT_EQ(retry.exit_code, 0) << retry.err;
    }
    EXPECT_EQ(ReadFile(dir.File("evday.dat")), records);
    EXPECT_EQ(ReadFile(dir.File("gbw.cfg")), config);
    EXPECT_EQ(Temporaries(dir.path), std::vector<std::string>{}) << "the retry leaves no stale file";
  }
  // At least 8 counted calls, which guards against a job that bypasses the replaced functions and
  // would pass without ever being killed.
  EXPECT_GT(n, 8) << "the import made fewer calls than it should";
}

const std::string NoChange = "day,weight,gain\r\n";

// What a user may run in a folder after a kill: check and import write
// nothing and are not misled by what the killed run left; an update that
// changes nothing puts the older backup back where the diary was not
// replaced, and one that does change the diary goes through.
void ExpectTheNextRunsRecover(const std::string& dir, const std::string& csv, const std::string& updated,
                              const std::string& older) {
  const std::string now = ReadFile(dir + "/evday.dat");
  TempDir clean;
  clean.Write("evday.dat", now);
  const RunResult expected = Csv(clean.path, {"check", clean.path});
  const auto before = Snapshot(dir);
  const RunResult checked = Csv(dir, {"check", dir});
  EXPECT_EQ(checked.exit_code, expected.exit_code);
  EXPECT_EQ(checked.out, expected.out);
  const RunResult imported = Csv(dir, {"import", "-", dir}, csv);
  EXPECT_EQ(imported.exit_code, 1);
  EXPECT_THAT(imported.err, HasSubstr("exists already"));
  EXPECT_EQ(Snapshot(dir), before) << "check or import wrote in the folder";
  const RunResult same = Csv(dir, {"update", "-", dir}, NoChange);
  EXPECT_EQ(same.exit_code, 0) << same.err;
  EXPECT_EQ(ReadFile(dir + "/evday.dat"), now);
  EXPECT_EQ(ReadFile(dir + "/evday.dat.bak"), now == updated ? Diary() : older) << "a generation of the backup lost";
  EXPECT_EQ(Temporaries(dir), std::vector<std::string>{});
  const RunResult again = Csv(dir, {"update", "-", dir}, csv);
  EXPECT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(ReadFile(dir + "/evday.dat"), updated);
  EXPECT_EQ(ReadFile(dir + "/evday.dat.bak"), Diary());
  EXPECT_EQ(Temporaries(dir), std::vector<std::string>{});
}

// After a kill at any step the diary is the old file or the new one, whole;
// the older backup is at its name or kept aside, whole, until the new diary
// is in place; the next runs lose none of them.
TEST(CsvKill, AnUpdateKilledAtAnyStepLeavesTheOldOrTheNewFileWhole) {
  const std::string csv = "day,weight,gain\r\n2,150,\r\n7,151,\r\n";
  TempDir reference;
  reference.Write("evday.dat", Diary());
  ASSERT_EQ(Csv(reference.path, {"update", "-", reference.path}, csv).exit_code, 0);
  const std::string updated = ReadFile(reference.File("evday.dat"));
  const gaincsv::WeightTable table = Table(csv);
  for (const bool swaps : {true, false}) {
    SCOPED_TRACE(swaps ? "names can be swapped" : "names cannot be swapped, nor renamed without replacing");
    AtCall::swaps = swaps;
    int n = 1;
    for (;; ++n) {
      SCOPED_TRACE("killed at call " + std::to_string(n));
      TempDir dir;
      dir.Write("evday.dat", Diary());
      dir.Write("evday.dat.bak", std::string("older"));
      const int code = RunKilledAt(dir.path, n, [&] { return gaincsv::UpdateDiary(table); });
      const std::string now = ReadFile(dir.File("evday.dat"));
      EXPECT_TRUE(now == Diary() || now == updated) << "a part of the diary";
      const std::vector<std::string> kept = Named(dir.path, platform::KeptPrefix);
      ASSERT_LE(kept.size(), 1u);
      const bool has_bak = FileExists(dir.File("evday.dat.bak"));
      if (now == updated) {
        EXPECT_EQ(ReadFile(dir.File("evday.dat.bak")), Diary()) << "the new file came before its backup";
      } else if (kept.empty()) {
        EXPECT_EQ(ReadFile(dir.File("evday.dat.bak")), "older");
      } else {
        EXPECT_TRUE(!has_bak || ReadFile(dir.File("evday.dat.bak")) == Diary()) << "a part of the backup";
      }
      for (const std::string& k : kept) EXPECT_EQ(ReadFile(dir.File(k)), "older") << "a part of the older backup";
      if (code == 0) break;
      ASSERT_EQ(code, -1);
      ExpectTheNextRunsRecover(dir.path, csv, updated, "older");
    }
    EXPECT_GT(n, 12);
  }
}

// What a stopped update left, as the next update finds it, killed itself at
// every step of putting it right: the older backup goes back where the
// diary was not replaced (no backup, or a backup that is the diary byte for
// byte), goes where it was; a file at a kept name that is no file of ours is
// left alone.
TEST(CsvKill, AnOlderBackupKeptAsideIsPutBackOrDroppedAsTheDiaryShows) {
  const std::string unmarked = std::string(platform::KeptPrefix) + "evday.dat.bak.0123456789ab";
  TempDir reference;
  reference.Write("evday.dat", Diary());
  ASSERT_EQ(Csv(reference.path, {"update", "-", reference.path}, OneChange).exit_code, 0);
  const std::string updated = ReadFile(reference.File("evday.dat"));
  // The kept name's mark: none (as earlier versions named it), the diary's
  // inode (the update stopped before its diary went in), or another (after).
  enum Mark { None, DiaryInode, OtherInode };
  struct Case {
    const char* what;
    std::string diary;
    const char* bak;  // nullptr: none
    bool goes_back;
    Mark mark;
  };
  const Case cases[] = {
      {"stopped before its backup went in", Diary(), nullptr, true, None},
      {"stopped before its diary went in", Diary(), "diary", true, None},
      {"stopped after its diary went in", updated, "diary", false, None},
      {"stopped before its diary went in, marked", Diary(), "diary", true, DiaryInode},
      {"stopped before its diary went in, which another program wrote into since", updated, "diary", true, DiaryInode},
      {"stopped after its diary went in, marked", updated, "diary", false, OtherInode},
  };
  const auto kept_name = [&](const TempDir& dir, Mark mark) {
    struct stat st {};
    if (mark == None || ::stat(dir.File("evday.dat").c_str(), &st) != 0) return unmarked;
    char hex[32];
    std::snprintf(hex, sizeof hex, ".%llx", static_cast<unsigned long long>(st.st_ino + (mark == OtherInode)));
    return unmarked + hex;
  };
  const gaincsv::WeightTable same = Table(NoChange);
  AtCall::swaps = true;
  for (const Case& c : cases) {
    for (int n = 1;; ++n) {
      SCOPED_TRACE(std::string(c.what) + ", the next update killed at call " + std::to_string(n));
      TempDir dir;
      dir.Write("evday.dat", c.diary);
      if (c.bak) dir.Write("evday.dat.bak", Diary());
      const std::string kept = kept_name(dir, c.mark);
      dir.Write(kept, std::string("older"));
      const int code = RunKilledAt(dir.path, n, [&] { return gaincsv::UpdateDiary(same); });
      EXPECT_EQ(ReadFile(dir.File("evday.dat")), c.diary);
      const std::string bak = FileExists(dir.File("evday.dat.bak")) ? ReadFile(dir.File("evday.dat.bak")) : "";
      if (FileExists(dir.File(kept))) {
        EXPECT_EQ(ReadFile(dir.File(kept)), "older");
        EXPECT_EQ(bak, c.bak ? Diary() : "");
      } else {
        EXPECT_EQ(bak, c.goes_back ? "older" : Diary());
      }
      if (code == 0) {
        EXPECT_EQ(bak, c.goes_back ? "older" : Diary());
        EXPECT_EQ(Temporaries(dir.path), std::vector<std::string>{});
        break;
      }
      ASSERT_EQ(code, -1);
      const RunResult next = Csv(dir.path, {"update", "-", dir.path}, NoChange);
      EXPECT_EQ(next.exit_code, 0) << next.err;
      EXPECT_EQ(ReadFile(dir.File("evday.dat.bak")), c.goes_back ? "older" : Diary());
      EXPECT_EQ(Temporaries(dir.path), std::vector<std::string>{});
    }
  }
  const std::string& kept = unmarked;
  {
    SCOPED_TRACE("the older backup cannot be put back");
    static platform::FileCalls real = platform::FileCalls::Real();
    TempDir dir;
    dir.Write("evday.dat", Diary());
    dir.Write("evday.dat.bak", Diary());
    dir.Write(kept, std::string("older"));
    const testsupport::ChildResult run = testsupport::RunChild([&] {
      if (::chdir(dir.path.c_str()) != 0 || ::dup2(1, 2) < 0) _exit(98);
      platform::FileCalls calls = real;
      calls.renameat = [](int a, const char* f, int b, const char* t) {
        if (std::string(f).rfind(platform::KeptPrefix, 0) == 0) return errno = EIO, -1;
        return real.renameat(a, f, b, t);
      };
      platform::UseFileCalls(&calls);
      _exit(gaincsv::UpdateDiary(Table(OneChange)));
    });
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "gainchart-csv: evday.dat.bak: putting back the older file kept as " + kept + ": " +
                           std::strerror(EIO) + "; evday.dat not changed\n");
    EXPECT_EQ(ReadFile(dir.File("evday.dat")), Diary());
    EXPECT_EQ(ReadFile(dir.File("evday.dat.bak")), Diary());
    EXPECT_EQ(ReadFile(dir.File(kept)), "older");
  }
  for (const bool link : {false, true}) {
    // What cannot be compared proves nothing: the older backup stays.
    SCOPED_TRACE(link ? "a link at the backup's name" : "a folder at the backup's name");
    TempDir dir;
    dir.Write("evday.dat", Diary());
    if (link) ASSERT_EQ(::symlink("evday.dat", dir.File("evday.dat.bak").c_str()), 0);
    else ASSERT_EQ(::mkdir(dir.File("evday.dat.bak").c_str(), 0700), 0);
    dir.Write(kept, std::string("older"));
    const RunResult next = Csv(dir.path, {"update", "-", dir.path}, NoChange);
    EXPECT_EQ(next.exit_code, 1);
    EXPECT_EQ(next.err,
              "gainchart-csv: evday.dat.bak: it is not a regular file, so it cannot be compared with evday.dat; "
              "evday.dat not changed\n");
    EXPECT_EQ(ReadFile(dir.File(kept)), "older");
  }
  {
    SCOPED_TRACE("a link and a file with a second name at a kept name");
    TempDir dir;
    dir.Write("evday.dat", Diary());
    dir.Write("elsewhere", std::string("not a backup"));
    ASSERT_EQ(::symlink("elsewhere", dir.File(kept).c_str()), 0);
    const std::string linked = std::string(platform::KeptPrefix) + "evday.dat.bak.ffffffffffff";
    ASSERT_EQ(::link(dir.File("elsewhere").c_str(), dir.File(linked).c_str()), 0);
    const RunResult next = Csv(dir.path, {"update", "-", dir.path}, NoChange);
    EXPECT_EQ(next.exit_code, 0) << next.err;
    EXPECT_FALSE(FileExists(dir.File("evday.dat.bak")));
    EXPECT_TRUE(fs::is_symlink(dir.File(kept)));
    EXPECT_EQ(ReadFile(dir.File(linked)), "not a backup");
  }
}

// Another program writes the diary in place while the update works.
// A folder that cannot be synced after a rename: the file is in place, but
// may not survive a crash. An import whose gbw.cfg went in so takes it out
// again ("nothing written" is then true); one whose evday.dat went in keeps
// both files and says so, never "nothing written".
TEST(CsvFalseSuccess, AnImportWhoseFolderCannotBeSyncedSaysWhatIsThere) {
  const std::string csv = "day,weight,gain\r\n1,120,\r\n";
  TempDir reference;
  ASSERT_EQ(Csv(reference.path, {"import", "-", reference.path, "--base", "100"}, csv).exit_code, 0);
  const gaincsv::WeightTable table = Table(csv);
  gaincsv::NewSettings settings;
  settings.base = {0x87, 0, 0, 0, 0, 0x48};  // 100
  static int failing = 0;                    // the folder sync that fails, counted from 1
  static platform::FileCalls real = platform::FileCalls::Real();
  for (int fail : {1, 2}) {
    SCOPED_TRACE("the folder sync that fails: " + std::to_string(fail));
    TempDir dir;
    failing = fail;
    const testsupport::ChildResult run = testsupport::RunChild([&] {
      if (::chdir(dir.path.c_str()) != 0 || ::dup2(1, 2) < 0) _exit(98);
      platform::FileCalls calls = real;
      calls.fsync = [](int fd) {
        struct stat st {};
        static int folder_syncs = 0;
        if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && ++folder_syncs == failing) return errno = EIO, -1;
        return real.fsync(fd);
      };
      platform::UseFileCalls(&calls);
      _exit(gaincsv::ImportDiary(table, settings));
    });
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_THAT(run.out, HasSubstr("may not survive a crash"));
    EXPECT_THAT(run.out, HasSubstr(std::strerror(EIO)));
    if (fail == 1) {
      EXPECT_THAT(run.out, HasSubstr("nothing written"));
      EXPECT_FALSE(FileExists(dir.File("gbw.cfg")));
      EXPECT_FALSE(FileExists(dir.File("evday.dat")));
    } else {
      EXPECT_THAT(run.out, Not(HasSubstr("nothing written")));
      EXPECT_EQ(ReadFile(dir.File("gbw.cfg")), ReadFile(reference.File("gbw.cfg")));
      EXPECT_EQ(ReadFile(dir.File("evday.dat")), ReadFile(reference.File("evday.dat")));
    }
    EXPECT_EQ(Temporaries(dir.path), std::vector<std::string>{});
  }
}

TEST(CsvUpdate, AFileChangedMeanwhileIsNotReplaced) {
  TempDir dir;
  dir.Write("evday.dat", Diary());
  const gaincsv::WeightTable table = Table(OneChange);
  static std::string target;
  target = dir.File("evday.dat");
  static platform::FileCalls real = platform::FileCalls::Real();
  const int code = testsupport::RunChild([&] {
                     if (::chdir(dir.path.c_str()) != 0) _exit(98);
                     platform::FileCalls calls = real;
                     calls.fsync = [](int fd) {
                       static bool once = false;
                       if (!once) {
                         once = true;
                         std::ofstream(target, std::ios::binary | std::ios::app) << "theirs";
                       }
                       return real.fsync(fd);
                     };
                     platform::UseFileCalls(&calls);
                     _exit(gaincsv::UpdateDiary(table));
                   }).exit_code;
  EXPECT_EQ(code, 1);
  EXPECT_EQ(ReadFile(dir.File("evday.dat")), Diary() + "theirs");
  EXPECT_FALSE(FileExists(dir.File("evday.dat.bak")));
  EXPECT_EQ(Temporaries(dir.path), std::vector<std::string>{});
}

TEST(CsvUpdate, AnUpdateThatChangesNothingWritesNothing) {
  TempDir dir;
  dir.Write("evday.dat", Diary());
  dir.Write("evday.dat.bak", std::string("older"));
  // A row with neither weight nor gain asks for no change.
  const RunResult r = Csv(dir.path, {"update", "-", dir.path}, "day,weight,gain\r\n1,,\r\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("nothing written"));
  // Writing here would replace the older backup with a copy of the current diary and lose the
  // state it keeps.
  EXPECT_EQ(ReadFile(dir.File("evday.dat.bak")), "older");
}

// Peak memory of a run of the tool: its stdin fed by `feed` (which gets the
// pipe and returns once the tool stops reading), its maximum resident size.
struct Measured {
  // -1 also stands for a pipe that could not be made or a program that did not exit normally.
  // `fed` counts bytes the pipe accepted, which can be more than the tool read.
  int exit_code = -1;
  long max_rss_kib = 0;
  std::string err;
  std::uintmax_t fed = 0;
};

// Sends `head` and then `repeat_bytes` bytes made of copies of `repeated` to a forked run of the
// tool, and takes the peak memory from wait4. An empty `repeated` needs `repeat_bytes` 0, or the
// feeding loop would make no progress.
Measured Measure(const std::vector<std::string>& args, const std::string& dir, const std::string& head,
                 const std::string& repeated, std::uintmax_t repeat_bytes) {
  TempDir io;
  int in[2];
  if (::pipe(in) != 0) return {};
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::close(in[0]);
    ::close(in[1]);
    ::dup2(::open(io.File("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
    ::dup2(::open("/dev/null", O_WRONLY), 1);
    // The child has closed its own copy of the pipe's writing end by now; with it open, the tool
    // would never see the end of its input.
    if (::chdir(dir.c_str()) != 0) _exit(98);
    std::vector<char*> argv{const_cast<char*>(Tool.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(Tool.c_str(), argv.data());
    _exit(97);
  }
  ::close(in[0]);
  struct sigaction ignore {
  }, old{};
  // Once the tool has stopped reading, a write would kill the test with SIGPIPE. Ignored, the
  // signal gives way to a failing write that ends the feeding. This is set after the fork, so the
  // tool does not inherit it.
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &old);
  Measured m;
  // Nothing is allocated while feeding: a child forked later would count
  // this process's growth as its own (the peak is kept across exec).
  auto feed = [&](std::string_view bytes) {
    // A pipe may take only part of a write, so the loop goes on from where the last one stopped.
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t n = ::write(in[1], bytes.data() + done, bytes.size() - done);
      if (n <= 0) return false;  // the tool stopped reading
      done += static_cast<std::size_t>(n);
      m.fed += static_cast<std::uintmax_t>(n);
    }
    return true;
  };
  // Filled to at least 64 KiB before the feeding starts, so that sending two gigabytes needs no
  // further allocation.
  std::string block;
  while (!repeated.empty() && block.size() < (64u << 10)) block += repeated;
  bool open = feed(head);
  for (std::uintmax_t left = repeat_bytes; open && left > 0;) {
    // The last piece is cut to size: 16 MiB less 64 bytes of commas is 255 full blocks of 65,536
    // and one of 65,472.
    const std::size_t n = static_cast<std::size_t>(std::min<std::uintmax_t>(left, block.size()));
    open = feed(std::string_view(block).substr(0, n));
    left -= n;
  }
  ::close(in[1]);
  ::sigaction(SIGPIPE, &old, nullptr);
  int status = 0;
  // wait4 reports the usage of this one child, where RUSAGE_CHILDREN would give the largest of all
  // children so far. ru_maxrss is in KiB on Linux.
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  m.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  m.max_rss_kib = usage.ru_maxrss;
  m.err = ReadFile(io.File("err"));
  return m;
}

// A run's peak memory beyond that of the same run on a small input (the
// program's own size; a sanitizer build's is large).
constexpr long AllowedGrowthKib = 4096;

TEST(CsvMemory, TwoGigabytesOfCsvOnStandardInputAreRefusedAfterTheLimit) {
  TempDir dir, small_dir;
  dir.Write("evday.dat", Diary());
  small_dir.Write("evday.dat", Diary());
  // The same command on a small input gives the size the later runs are measured against.
  const Measured small = Measure({"update", "-", small_dir.path}, small_dir.path, OneChange, "", 0);
  ASSERT_EQ(small.exit_code, 0) << small.err;
  const std::uintmax_t two_gb = std::uintmax_t{2} << 30;
  // Blank lines: a well-formed CSV that never ends.
  const Measured huge = Measure({"update", "-", dir.path}, dir.path, "day,weight,gain\r\n", "\r\n", two_gb);
  EXPECT_EQ(huge.exit_code, 1);
  EXPECT_THAT(huge.err,
              MatchesRegex("gainchart-csv: stdin: larger than 16 MiB, too large for a diary CSV; nothing written\n"));
  // Twice the 16 MiB limit leaves room for what sits in the pipe and in read buffers, and is still
  // far below the two gigabytes on offer.
  EXPECT_LT(huge.fed, std::uintmax_t{32} << 20) << "the input was read on past the limit";
  // The allowed 4 MiB is less than the 16 MiB read before the refusal, so the input cannot all
  // have been held in memory.
  EXPECT_LT(huge.max_rss_kib, small.max_rss_kib + AllowedGrowthKib);
  // A bad row early in it: the size is still what is reported.
  const Measured faulty = Measure({"update", "-", dir.path}, dir.path, "day,weight,gain\r\n1,x,\r\n", "\r\n", two_gb);
  EXPECT_EQ(faulty.exit_code, 1) << faulty.err;
  // 16 MiB of commas, just within the limit: one row of many fields.
  const Measured again = Measure({"update", "-", small_dir.path}, small_dir.path, OneChange, "", 0);
  // With the header's 17 bytes the input is 16,777,169 bytes, 47 below 16 MiB, so the size check
  // passes and the row itself is judged. Its 16,777,152 commas make 16,777,153 fields, of which
  // the check below matches the leading digits.
  const Measured commas = Measure({"import", "-", dir.path}, dir.path, "day,weight,gain\r\n", ",", (16u << 20) - 64);
  EXPECT_EQ(commas.exit_code, 2) << commas.err;
  EXPECT_THAT(commas.err, HasSubstr("stdin:2:4: expected 3 fields (day,weight,gain), found 16777"));
  EXPECT_LT(commas.max_rss_kib, again.max_rss_kib + AllowedGrowthKib);
  EXPECT_EQ(ReadFile(dir.File("evday.dat")), Diary());
}

// Space really taken on the disk, not the length: st_blocks counts units of 512 bytes whatever the
// file system's block size. A missing file gives 0.
long long Allocated(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_blocks) * 512 : 0;
}

TEST(CsvMemory, ATwoGigabyteSparseDiaryIsUpdatedInBoundedMemoryAndStaysSparse) {
  TempDir dir;
  const off_t size = off_t{2} << 30;
  {
    const int fd = ::open(dir.File("evday.dat").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    const std::string head = Diary(280);
    ASSERT_EQ(::pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
    // Writing three bytes at the very end leaves a hole of nearly 2 GiB after the records.
    ASSERT_EQ(::pwrite(fd, "end", 3, size - 3), 3);
    ::close(fd);
  }
  const long long before = Allocated(dir.File("evday.dat"));
  TempDir small_dir;
  small_dir.Write("evday.dat", Diary(280));
  std::string csv = "day,weight,gain\r\n";
  // A row for each of the 280 days, from "1,101.5," to "280,380.5,", so the update has to touch
  // records all along the start of the file.
  for (int day = 1; day <= 280; ++day) csv += std::to_string(day) + "," + std::to_string(100 + day) + ".5,\r\n";
  const Measured small = Measure({"update", "-", small_dir.path}, small_dir.path, csv, "", 0);
  ASSERT_EQ(small.exit_code, 0) << small.err;
  const Measured big = Measure({"update", "-", dir.path}, dir.path, csv, "", 0);
  ASSERT_EQ(big.exit_code, 0) << big.err;
  EXPECT_LT(big.max_rss_kib, small.max_rss_kib + AllowedGrowthKib);
  struct stat st {};
  ASSERT_EQ(::stat(dir.File("evday.dat").c_str(), &st), 0);
  // The length must be exactly the old one; the hole may not be dropped to save space.
  EXPECT_EQ(st.st_size, size);
  // The new file and the backup each hold what the old one held on the disk.
  EXPECT_LE(Allocated(dir.File("evday.dat")), before + 65536);
  // 64 KiB of slack for differences in allocation. A copy that wrote the hole out as zeros would
  // exceed it by about 2 GiB.
  EXPECT_LE(Allocated(dir.File("evday.dat.bak")), before + 65536);
  // The records as the same update of a small file gives them, the end as it was.
  const std::string small_result = ReadFile(small_dir.File("evday.dat"));
  // Only the part matching the small file and the last three bytes are read back, since loading
  // the whole file would cost two gigabytes of memory.
  std::string head(small_result.size(), '\0'), end(3, '\0');
  const int fd = ::open(dir.File("evday.dat").c_str(), O_RDONLY);
  ASSERT_EQ(::pread(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
  ASSERT_EQ(::pread(fd, end.data(), 3, size - 3), 3);
  ::close(fd);
  EXPECT_EQ(head, small_result);
  EXPECT_EQ(end, "end");
}

}  // namespace
