// SPDX-License-Identifier: GPL-2.0-or-later
// gainchart-setup end to end: a copy of the real program in a small
// installation of its own (bin/ and share/gainchart/ beside it).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>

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

// `root` has to stay declared before `program`, whose initialiser calls root.File(). A test that
// makes its own Installation can change or delete the share folder without touching the build tree
// or another test.
struct Installation {
  TempDir root;
  std::string program = root.File("bin/gainchart-setup");
  Installation() {
    fs::create_directories(root.File("bin"));
    fs::create_directories(root.File("share/gainchart"));
    fs::copy_file(testsupport::BinDir() + "/gainchart-setup", program);
    for (const auto& [name, bytes] : DataFiles) root.Write("share/gainchart/" + name, bytes);
  }
  // Runs the copy made by the constructor, not the one in BinDir(). A failing run is returned like
  // any other, so tests can check its exit code and messages.
  RunResult Setup(const std::vector<std::string>& args) const {
    RunOptions options;
    options.args = args;
    return RunProgram(program, root.path, options);
  }
};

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
