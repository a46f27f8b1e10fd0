// SPDX-License-Identifier: GPL-2.0-or-later
// gainchart-setup end to end: a copy of the real program in a small
// installation of its own (bin/ and share/gainchart/ beside it).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;
using testsupport::FileExists;
using testsupport::ReadFile;
using testsupport::RunOptions;
using testsupport::RunProgram;
using testsupport::RunResult;
using testsupport::TempDir;

// Each name has its own short content, so comparing bytes shows which file a copy was made from.
// gbw.cfg and evday.dat are not in the list, and the first test expects them to be reported as
// lacking.
const std::map<std::string, std::string> DataFiles = {
    {"EGAVGA.BGI", "driver"}, {"GOTH.CHR", "gothic"}, {"SANS.CHR", "sans"},
    {"4x6.fon", "font"},      {"8x8.FON", "font 8"},  {"Error.msg", "errors"},
};

struct Installation {
  TempDir root;
  std::string program = root.File("bin/gainchart-setup");
  Installation() {
    fs::create_directories(root.File("bin"));
    fs::create_directories(root.File("share/gainchart"));
    fs::copy_file(testsupport::BinDir() + "/gainchart-setup", program);
    for (const auto& [name, bytes] : DataFiles) root.Write("share/gainchart/" + name, bytes);
  }
  RunResult Setup(const std::vector<std::string>& args) const {
    RunOptions options;
    options.args = args;
    return RunProgram(program, root.path, options);
  }
  // As `uid` (with its own group and `groups` more), through setpriv; as
  // ourselves for 0.
  RunResult SetupAs(uid_t uid, const std::string& groups, const std::vector<std::string>& args) const {
    if (uid == 0) return Setup(args);
    RunOptions options;
    options.args = args;
    return testsupport::RunProgramAs(uid, groups, program, root.path, options);
  }
};

std::vector<std::string> Names(const std::string& dir) { return testsupport::FolderNames(dir); }

int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

TEST(Setup, CopiesEveryDataFileAndNamesWhatIsLacking) {
  Installation inst;
  TempDir user;
  const std::string dir = user.File("new/term");  // made when missing
  RunResult r = inst.Setup({dir});
  // An ASSERT, since the copies read in the loop mean nothing if the run failed.
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  for (const auto& [name, bytes] : DataFiles) {
    EXPECT_EQ(ReadFile(dir + "/" + name), bytes) << name;
    EXPECT_THAT(r.out, HasSubstr(name));
  }
  EXPECT_THAT(r.out, HasSubstr("copied:"));
  EXPECT_THAT(r.out, HasSubstr("still lacking"));
  EXPECT_THAT(r.out, HasSubstr("gbw.cfg evday.dat"));

  // Again, with the diary's files added under DOS names: nothing to do.
  user.Write("new/term/GBW.CFG", std::string("cfg"));
  // The names reported as lacking were in lower case, yet these upper-case files must satisfy
  // them: the search has to ignore case.
  user.Write("new/term/EVDAY.DAT", std::string("dat"));
  r = inst.Setup({dir});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_THAT(r.out, HasSubstr("already there:"));
  EXPECT_THAT(r.out, Not(HasSubstr("copied:")));
  EXPECT_THAT(r.out, Not(HasSubstr("lacking")));
}

TEST(Setup, KeepsADifferingFileUnlessForced) {
  Installation inst;
  TempDir dir;
  dir.Write("SANS.CHR", std::string("another origin"));
  RunResult r = inst.Setup({dir.path});
  EXPECT_EQ(r.exit_code, 1);
  // The line break right after the name makes this check that no second file follows it in the
  // list.
  EXPECT_THAT(r.out, HasSubstr("kept, differ from ours (--force replaces them): SANS.CHR\n"));
  EXPECT_EQ(ReadFile(dir.File("SANS.CHR")), "another origin");
  // One kept file gives exit code 1 but does not stop the others from being copied.
  EXPECT_EQ(ReadFile(dir.File("GOTH.CHR")), "gothic");

  r = inst.Setup({"--force", dir.path});
  EXPECT_EQ(r.exit_code, 0);
  // The first run already copied the other files with equal bytes, so SANS.CHR is the only one
  // left to replace.
  EXPECT_THAT(r.out, HasSubstr("replaced (--force): SANS.CHR\n"));
  EXPECT_EQ(ReadFile(dir.File("SANS.CHR")), "sans");
}

// A pipe at a data file's name (anyone who may write the folder can make
// one) is no file of ours: it is kept as a differing file, never opened
// to be read, which would wait for a writer for ever.
TEST(Setup, APipeAtADataFilesNameIsKeptNotWaitedOn) {
  Installation inst;
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.File("SANS.CHR").c_str(), 0644), 0);
  RunOptions options;
  options.args = {dir.path};
  options.timeout_seconds = 5;
  const RunResult r = RunProgram(inst.program, inst.root.path, options);
  EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
  EXPECT_THAT(r.out, HasSubstr("kept, differ from ours (--force replaces them): SANS.CHR\n"));
  EXPECT_EQ(ReadFile(dir.File("GOTH.CHR")), "gothic");
}

TEST(Setup, ForceReplacesALinkWithoutWritingThroughIt) {
  Installation inst;
  TempDir dir, elsewhere;
  elsewhere.Write("precious", std::string("keep me"));
  // Without the link the checks below would pass and prove nothing, hence the ASSERT. The target's
  // text differs from the font's, so the program has to replace the entry.
  ASSERT_EQ(::symlink(elsewhere.File("precious").c_str(), dir.File("4x6.fon").c_str()), 0);
  EXPECT_EQ(inst.Setup({"--force", dir.path}).exit_code, 0);
  EXPECT_EQ(ReadFile(elsewhere.File("precious")), "keep me");
  EXPECT_FALSE(fs::is_symlink(dir.File("4x6.fon")));
  EXPECT_EQ(ReadFile(dir.File("4x6.fon")), "font");
}

TEST(Setup, FailuresHaveTheirExitCodes) {
  Installation inst;
  TempDir dir;
  // Code 2 stands for a wrong command line, here no folder and below an unknown option; code 1 is
  // for a run that could not do its work.
  EXPECT_EQ(inst.Setup({}).exit_code, 2);
  for (const char* option : {"--help", "--version"}) {
    // The folder comes first on the command line, so the option must win even when it follows a
    // folder, and nothing may be created.
    const RunResult r = inst.Setup({dir.File("made"), option});
    EXPECT_EQ(r.exit_code, 0) << option;
    EXPECT_THAT(r.out, HasSubstr("gainchart-setup")) << option;
    EXPECT_FALSE(FileExists(dir.File("made"))) << option;
  }
  EXPECT_EQ(inst.Setup({"--colour", dir.path}).exit_code, 2);
  dir.Write("file", std::string("x"));
  EXPECT_EQ(inst.Setup({dir.File("file")}).exit_code, 1);  // not a folder
  // Has to stay after the other cases, as it strips the installation that they share.
  fs::remove_all(inst.root.File("share/gainchart"));
  const RunResult r = inst.Setup({dir.path});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, HasSubstr("no data files"));
}

constexpr uid_t Owner = 4242, Member = 4343;  // the member is in the owner's group

// A link on the way to DIR is followed only where no one but the user
// running the program (or root) could have placed it. Any other is refused
// in one line naming who made it, before any file is copied or any folder
// made: DIR is looked at once, and every file goes through what was seen.
TEST(SetupLinks, ALinkAnotherUserCouldHavePlacedOnTheWayIsRefusedOnce) {
  if (::geteuid() != 0) GTEST_SKIP() << "links of other users need root (setpriv)";
  struct Case {
    const char* what;
    uid_t runner;  // the owner or root
    bool link;     // "real" in the group folder is a link (else a folder)
    uid_t link_maker;
    const char* dir;  // DIR, below the group folder
    bool followed;
  } cases[] = {
      {"a member's link on the way, run by the owner", Owner, true, Member, "real", false},
      {"a member's link on the way, run by root", 0, true, Member, "real", false},
      {"a member's link on the way to a folder to be made", Owner, true, Member, "real/new", false},
      {"the owner's own link on the way", Owner, true, Owner, "real", true},
      {"the owner's own link on the way to a folder to be made", Owner, true, Owner, "real/new", true},
      {"an ordinary folder in the group folder", Owner, false, 0, "real", true},
      {"an ordinary folder to be made in the group folder", Owner, false, 0, "real/new", true},
  };
  Installation inst;
  ::chmod(inst.root.path.c_str(), 0755);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir top;
    ::chmod(top.path.c_str(), 0755);
    // The owner's private notes; the group folder with a folder of the owner's.
    const std::string secret = top.File("private"), shared = top.File("shared");
    const std::string real = shared + "/real", aside = shared + "/aside";
    fs::create_directories(secret);
    top.Write("private/notes.txt", std::string("private notes"));
    fs::create_directories(c.link ? aside : real);
    for (const std::string& p : {secret, secret + "/notes.txt", shared, c.link ? aside : real})
      ASSERT_EQ(::chown(p.c_str(), Owner, Owner), 0);
    ::chmod(secret.c_str(), 0700);
    ::chmod(shared.c_str(), 02775);
    if (c.link) {
      RunOptions ln;
      ln.args = {"-s", c.followed ? "aside" : secret, "real"};
      const RunResult placed = testsupport::RunProgramAs(c.link_maker, std::to_string(Owner), "/bin/ln", shared, ln);
      ASSERT_EQ(placed.exit_code, 0) << placed.err;
    }
    const std::string dir = shared + "/" + c.dir;
    const RunResult r = inst.SetupAs(c.runner, "", {dir});
    if (c.followed) {
      EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
      EXPECT_EQ(r.err, "");
      EXPECT_THAT(r.out, HasSubstr("copied:"));
      const std::string into = (c.link ? aside : real) + (std::string(c.dir) == "real" ? "" : "/new");
      for (const auto& [name, bytes] : DataFiles) EXPECT_EQ(ReadFile(into + "/" + name), bytes) << name;
      EXPECT_EQ(fs::is_symlink(real), c.link);
    } else {
      EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
      EXPECT_EQ(Lines(r.err), 1) << r.err;
      EXPECT_THAT(r.err, HasSubstr(real + ": it is a symbolic link made by user uid " + std::to_string(Member) +
                                   ", not by you"));
      EXPECT_THAT(r.err, HasSubstr("nothing copied"));
      EXPECT_EQ(r.out, "");
    }
    // Nothing reached the private folder, whatever the link pointed at.
    EXPECT_EQ(Names(secret), std::vector<std::string>{"notes.txt"});
    EXPECT_EQ(ReadFile(secret + "/notes.txt"), "private notes");
  }
}

// As every installed program: the version, then one line naming the licence.
TEST(Setup, VersionNamesTheLicence) {
  Installation inst;
  const RunResult r = inst.Setup({"--version"});
  EXPECT_EQ(r.exit_code, 0);
  // MatchesRegex compares the whole output, so a third line or a missing final line break fails;
  // only the version and the end of the licence line are left free.
  EXPECT_THAT(r.out, MatchesRegex("gainchart-setup \\(gainchart\\) [^\n]+\nLicence GPL-2.0-or-later: [^\n]+\n"));
}

// The build tree is an installation too: build/bin and build/share/gainchart.
TEST(Setup, BuildTreeFolderRunsWithEveryBuiltDataFile) {
  std::vector<std::string> built;
  for (const auto& e : fs::directory_iterator(testsupport::ShareDir()))
    if (e.is_regular_file()) built.push_back(e.path().filename().string());
  if (built.empty()) GTEST_SKIP() << "no data files built yet";
  TempDir dir;
  RunOptions options;
  options.args = {dir.path};
  const RunResult r = RunProgram("gainchart-setup", dir.path, options);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  // The expected names and bytes both come from the share folder, so a newly built data file is
  // covered without a change here.
  for (const std::string& name : built)
    EXPECT_EQ(ReadFile(dir.File(name)), ReadFile(testsupport::ShareDir() + "/" + name)) << name;
}

}  // namespace
