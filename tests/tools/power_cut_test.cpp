// SPDX-License-Identifier: GPL-2.0-or-later
// gainchart-csv under a power cut: a loop-mounted file system is shut down
// with its "going down" ioctl without flushing its log (what the disk holds
// is what a cut would leave), then mounted again. After every cut the
// diary is the old file or the new one, whole, and so is its backup; after
// a reported success it is the new one.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/runtime/replace_file.h"
#include "tests/support/support.h"
#include "tests/tools/at_call.h"
#include "utils/csv/csv_table.h"
#include "utils/csv/diary.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Background;
using testsupport::BackgroundOptions;
using testsupport::FileExists;
using testsupport::ReadFile;
using testsupport::RunOptions;
using testsupport::RunProgram;
using testsupport::RunResult;
using testsupport::TempDir;

// The shutdown ioctl of ext4 and XFS (one number), and its flag for "do not
// flush the log": what was not synced is lost.
const unsigned long GoingDown = _IOR('X', 125, std::uint32_t);
constexpr std::uint32_t NoLogFlush = 2;

struct LoopFileSystem {
  TempDir holder;
  std::string type, image = holder.File("disk.img"), at = holder.File("mnt");
  bool mounted = false;

  explicit LoopFileSystem(std::string fs_type) : type(std::move(fs_type)) {}
  ~LoopFileSystem() {
    if (mounted) ::umount2(at.c_str(), MNT_DETACH);
  }
  // Empty when ready, else why it cannot be had here.
  std::string Make() {
    if (::geteuid() != 0) return "mounting a file system needs root";
    const std::string mkfs = "/usr/sbin/mkfs." + type;
    if (!FileExists(mkfs) && !FileExists("/sbin/mkfs." + type)) return "mkfs." + type + " is not installed";
    fs::create_directories(at);
    // XFS wants 300 MB at least; the image is sparse.
    if (::truncate(image.c_str(), 0) != 0 && errno != ENOENT) return "no image file";
    {
      const int fd = ::open(image.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      ::close(fd);
    }
    if (::truncate(image.c_str(), off_t{320} << 20) != 0) return "no image file";
    const std::string quiet = type == "xfs" ? " -q -f " : " -q -F ";
    if (std::system(("mkfs." + type + quiet + image + " >/dev/null 2>&1").c_str()) != 0)
      return "mkfs." + type + " failed";
    return Mount();
  }
  std::string Mount() {
    const std::string command = "mount -t " + type + " -o loop " + image + " " + at + " 2>&1";
    std::FILE* p = ::popen(command.c_str(), "r");
    std::string said;
    char line[512];
    while (p && std::fgets(line, sizeof line, p)) said += line;
    const int status = p ? ::pclose(p) : -1;
    if (status != 0) return "mounting a loop device is not allowed here: " + said;
    mounted = true;
    return "";
  }
  // The power cut; then, once nothing has files open there, the machine up again.
  std::string Cut() { return CutAt(at); }
  static std::string CutAt(const std::string& at) {
    const int fd = ::open(at.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::uint32_t flags = NoLogFlush;
    if (fd < 0 || ::ioctl(fd, GoingDown, &flags) != 0) {
      const std::string why = std::strerror(errno);
      if (fd >= 0) ::close(fd);
      return "the going-down ioctl failed: " + why;
    }
    ::close(fd);
    return "";
  }
  std::string Remount() {
    if (::umount2(at.c_str(), 0) != 0) return std::string("unmounting after the cut: ") + std::strerror(errno);
    mounted = false;
    return Mount();
  }
  std::string CutAndRemount() {
    const std::string why = Cut();
    return why.empty() ? Remount() : why;
  }
  std::string File(const std::string& name) const { return at + "/" + name; }
};

RunResult Csv(std::vector<std::string> args, const std::string& stdin_data = "") {
  RunOptions options;
  options.args = std::move(args);
  options.stdin_data = stdin_data;
  TempDir io;
  return RunProgram("gainchart-csv", io.path, options);
}

// Every day's weight set to one value: each version of the diary differs
// from the last in every record.
std::string VersionCsv(int version) {
  std::string csv = "day,weight,gain\r\n";
  for (int day = 1; day <= 280; ++day)
    csv += std::to_string(day) + "," + std::to_string(100 + version) + "." + std::to_string(day % 10) + ",\r\n";
  return csv;
}

// What a command prints on standard output.
std::string Said(const std::string& command) {
  std::string out;
  std::FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r");
  char buffer[512];
  for (std::size_t n; p && (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
  if (p) ::pclose(p);
  return out;
}

class PowerCut : public testing::TestWithParam<const char*> {};

TEST_P(PowerCut, TheOldOrTheNewFileWholeAfterEveryCutAndTheNewAfterSuccess) {
  LoopFileSystem disk(GetParam());
  const std::string why = disk.Make();
  if (!why.empty()) GTEST_SKIP() << why;

  // The versions, as the same updates give them on an ordinary folder.
  constexpr int Versions = 12;
  TempDir reference;
  reference.CopySample("evday.dat");
  std::vector<std::string> version{ReadFile(reference.File("evday.dat"))};
  for (int v = 1; v <= Versions; ++v) {
    ASSERT_EQ(Csv({"update", "-", reference.path}, VersionCsv(v)).exit_code, 0);
    version.push_back(ReadFile(reference.File("evday.dat")));
  }

  const std::string term = disk.File("term");
  fs::create_directories(term);
  fs::copy_file(testsupport::SampleDir() + "/evday.dat", term + "/evday.dat");
  // The diary opened to a partner and noted: every cut leaves both files
  // with the list and the note, whichever version they hold.
  const bool lists = std::system(("setfacl -m u:1001:rw,g::---,m::rw " + term +
                                  "/evday.dat 2>/dev/null && setfattr -n user.note -v kept " + term + "/evday.dat")
                                     .c_str()) == 0;
  if (!lists) std::printf("access lists not tried: setfacl or setfattr is missing\n");
  ::sync();
  int at = 0;  // the version the folder holds
  for (int v = 1; v <= Versions; ++v) {
    SCOPED_TRACE(std::string(GetParam()) + ", update to version " + std::to_string(v));
    const bool during = v % 3 != 0;  // else the cut comes right after the run
    int exit_code = -1;
    if (during) {
      TempDir io;
      io.Write("v.csv", VersionCsv(v));
      BackgroundOptions options;
      options.args = {"update", io.File("v.csv"), term};
      Background run("gainchart-csv", io.path, options);
      // Where the cut lands is spread over the run; nothing waits on it.
      std::this_thread::sleep_for(std::chrono::microseconds(1500 * (v % 8)));
      ASSERT_EQ(disk.Cut(), "");
      const int status = run.Wait();
      exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      ASSERT_EQ(disk.Remount(), "");
    } else {
      exit_code = Csv({"update", "-", term}, VersionCsv(v)).exit_code;
      ASSERT_EQ(exit_code, 0);
      ASSERT_EQ(disk.CutAndRemount(), "");
    }
    const std::string now = ReadFile(term + "/evday.dat");
    const bool is_new = now == version[v];
    EXPECT_TRUE(is_new || now == version[at])
        << "evday.dat is neither the old nor the new file: " << now.size() << " bytes";
    if (exit_code == 0) {
      EXPECT_TRUE(is_new) << "the update said it was done, and the cut took it back";
    }
    if (is_new) {
      EXPECT_EQ(ReadFile(term + "/evday.dat.bak"), version[at]) << "the backup is not the file before";
    } else if (FileExists(term + "/evday.dat.bak")) {
      const std::string bak = ReadFile(term + "/evday.dat.bak");
      EXPECT_TRUE(bak == version[at] || (at > 0 && bak == version[at - 1])) << "a part of the backup";
    }
    for (const std::string& file : {term + "/evday.dat", term + "/evday.dat.bak"}) {
      if (!lists || !FileExists(file)) continue;
      EXPECT_THAT(Said("getfacl -cn " + file), testing::HasSubstr("user:1001:rw-")) << file;
      EXPECT_EQ(Said("getfattr --only-values -n user.note " + file), "kept") << file;
    }
    if (!is_new) {  // once more without a cut: the folder goes on to version v
      ASSERT_EQ(Csv({"update", "-", term}, VersionCsv(v)).exit_code, 0);
      ASSERT_EQ(ReadFile(term + "/evday.dat"), version[v]);
    }
    for (const auto& e : fs::directory_iterator(term)) {
      EXPECT_NE(e.path().filename().string().rfind(platform::TempPrefix, 0), 0u) << "a stale temporary file was kept";
      // The older backup goes after the new diary is on the disk, unsynced:
      // a cut may leave it aside, whole, for the next update to remove.
      if (e.path().filename().string().rfind(platform::KeptPrefix, 0) != 0) continue;
      EXPECT_TRUE(is_new) << "the older backup still aside after the update was run again";
      EXPECT_TRUE(at > 0 && ReadFile(e.path().string()) == version[at - 1]) << "a part of the older backup";
    }
    at = v;
  }

  // An import, cut right after it said it was done: both files there, whole.
  TempDir expected;
  ASSERT_EQ(Csv({"import", "-", expected.path, "--base", "131.5"}, VersionCsv(3)).exit_code, 0);
  const std::string fresh = disk.File("fresh");
  fs::create_directories(fresh);
  ::sync();
  ASSERT_EQ(Csv({"import", "-", fresh, "--base", "131.5"}, VersionCsv(3)).exit_code, 0);
  ASSERT_EQ(disk.CutAndRemount(), "");
  EXPECT_EQ(ReadFile(fresh + "/evday.dat"), ReadFile(expected.File("evday.dat")));
  EXPECT_EQ(ReadFile(fresh + "/gbw.cfg"), ReadFile(expected.File("gbw.cfg")));
}

// Every name in the folder with its bytes.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir)) files[e.path().filename().string()] = ReadFile(e.path().string());
  return files;
}

std::vector<std::string> Kept(const std::string& dir) {
  std::vector<std::string> kept;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind(platform::KeptPrefix, 0) == 0) kept.push_back(e.path().string());
  return kept;
}

// The power cut just before each of the update's calls of the module in
// turn: whatever the disk then holds, check writes nothing, and the next
// update (one that changes nothing) leaves the diary as it is and the
// backup the older one where the diary was not replaced, the diary's own
// old file where it was: no generation is lost.
TEST_P(PowerCut, AtEveryStepOfAnUpdateNoGenerationIsLost) {
  LoopFileSystem disk(GetParam());
  const std::string why = disk.Make();
  if (!why.empty()) GTEST_SKIP() << why;
  TempDir reference;
  reference.CopySample("evday.dat");
  const std::string old = ReadFile(reference.File("evday.dat"));
  const std::string csv = "day,weight,gain\r\n2,150,\r\n7,151,\r\n";
  ASSERT_EQ(Csv({"update", "-", reference.path}, csv).exit_code, 0);
  const std::string updated = ReadFile(reference.File("evday.dat")), older = "the older backup";
  gaincsv::WeightTable table;
  gaincsv::CsvError error;
  ASSERT_TRUE(gaincsv::ReadWeightTable(csv, table, error)) << error.message;
  static std::string mounted;
  mounted = disk.at;
  testtools::AtCall::swaps = true;
  testtools::AtCall::act = [] {
    if (LoopFileSystem::CutAt(mounted).empty()) _exit(99);
    _exit(98);
  };
  for (int n = 1;; ++n) {
    SCOPED_TRACE(std::string(GetParam()) + ", the power cut before call " + std::to_string(n));
    const std::string term = disk.File("term" + std::to_string(n));
    fs::create_directories(term);
    fs::copy_file(testsupport::SampleDir() + "/evday.dat", term + "/evday.dat");
    std::FILE* bak = std::fopen((term + "/evday.dat.bak").c_str(), "wb");
    ASSERT_TRUE(bak && std::fwrite(older.data(), 1, older.size(), bak) == older.size() && std::fclose(bak) == 0);
    ::sync();
    const testsupport::ChildResult run = testsupport::RunChild([&] {
      if (::chdir(term.c_str()) != 0) _exit(97);
      testtools::AtCall::countdown = n;
      const platform::FileCalls cutting = testtools::AtCall::Calls();
      platform::UseFileCalls(&cutting);
      _exit(gaincsv::UpdateDiary(table));
    });
    ASSERT_TRUE(run.exit_code == 0 || run.exit_code == 99) << run.exit_code << run.out;
    if (run.exit_code == 0) {
      ASSERT_EQ(disk.Cut(), "");
    }
    ASSERT_EQ(disk.Remount(), "");
    const std::string now = ReadFile(term + "/evday.dat");
    ASSERT_TRUE(now == old || now == updated) << "evday.dat is neither the old nor the new file";
    if (run.exit_code == 0) {
      EXPECT_EQ(now, updated) << "the update said it was done, and the cut took it back";
    }
    const std::vector<std::string> kept = Kept(term);
    ASSERT_LE(kept.size(), 1u);
    for (const std::string& k : kept) EXPECT_EQ(ReadFile(k), older) << "a part of the older backup";
    const auto before = Snapshot(term);
    EXPECT_EQ(Csv({"check", term}).exit_code, 1);  // there is no gbw.cfg
    EXPECT_EQ(Snapshot(term), before) << "check wrote in the folder";
    ASSERT_EQ(Csv({"update", "-", term}, "day,weight,gain\r\n").exit_code, 0);
    EXPECT_EQ(ReadFile(term + "/evday.dat"), now);
    EXPECT_EQ(ReadFile(term + "/evday.dat.bak"), now == updated ? old : older) << "a generation of the backup lost";
    EXPECT_EQ(Kept(term), std::vector<std::string>{});
    if (run.exit_code == 0) break;
    ASSERT_LT(n, 200) << "the update never ended";
  }
}

INSTANTIATE_TEST_SUITE_P(FileSystems, PowerCut, testing::Values("ext4", "xfs"));

}  // namespace
