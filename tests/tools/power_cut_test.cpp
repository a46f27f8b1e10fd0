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
#include <string>
#include <thread>
#include <vector>

#include "tests/support/support.h"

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
  std::string Cut() {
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
    for (const auto& e : fs::directory_iterator(term))
      EXPECT_NE(e.path().filename().string().rfind(".gainchart-tmp.", 0), 0u) << "a stale temporary file was kept";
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

INSTANTIATE_TEST_SUITE_P(FileSystems, PowerCut, testing::Values("ext4", "xfs"));

}  // namespace
