// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/support.h"

#include "platform/runtime/output.h"

#include <fcntl.h>
#include <png.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace testsupport {
namespace fs = std::filesystem;

// Gives tests temporary folders, child processes and PNG images. RunProgram sees a program through
// to its end with files as its standard streams, Background leaves one running behind a pipe or
// pseudo-terminal, and RunChild forks the test process to run a function. Both program runners
// finish in Exec, inside the child, so the folder and environment change there and not in the
// test. Parents flush their stdio buffers before a fork and collect the wait status afterwards.
TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "gainchart-test-XXXXXX").string();
  // mkdtemp replaces the six X's in place, so pattern must be a writable buffer and holds the real
  // folder name afterwards.
  if (!::mkdtemp(pattern.data())) std::abort();
  path = pattern;
}

TempDir::~TempDir() {
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(path, ec);
}

void TempDir::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream(File(name), std::ios::binary) << bytes;
}

void TempDir::Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
  Write(name, std::string(bytes.begin(), bytes.end()));
}

void TempDir::CopyShare(const std::string& name, const std::string& as) const {
  fs::copy_file(ShareDir() + "/" + name, File(as.empty() ? name : as), fs::copy_options::overwrite_existing);
}

void TempDir::CopySample(const std::string& name, const std::string& as) const {
  fs::copy_file(SampleDir() + "/" + name, File(as.empty() ? name : as), fs::copy_options::overwrite_existing);
}

std::string ShareDir() { return GAINCHART_SHARE_DIR; }
std::string SampleDir() { return GAINCHART_SAMPLE_DIR; }
std::string BinDir() { return GAINCHART_BIN_DIR; }

// A file that cannot be opened reads as an empty string, so a caller that must tell missing from
// empty has to ask FileExists as well.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool FileExists(const std::string& path) { return fs::exists(path); }

std::vector<std::string> FolderNames(const std::string& dir, std::string_view prefix) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    if (std::string name = entry.path().filename().string(); name.starts_with(prefix)) names.push_back(std::move(name));
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

// "NAME=VALUE" sets, "-NAME" unsets.
void ApplyEnvironment(const std::vector<std::string>& env) {
  for (const std::string& entry : env) {
    if (!entry.empty() && entry[0] == '-') {
      ::unsetenv(entry.c_str() + 1);
      continue;
    }
    // Splits at the first '=', so "A=b=c" sets A to "b=c" and "A=" sets it to nothing. An entry
    // with no '=' is passed over.
    const auto eq = entry.find('=');
    if (eq != std::string::npos) ::setenv(entry.substr(0, eq).c_str(), entry.c_str() + eq + 1, 1);
  }
}

std::string ProgramPath(const std::string& program) {
  return program.find('/') == std::string::npos ? BinDir() + "/" + program : program;
}

// In the child, its files in place: the folder, the environment, the program.
[[noreturn]] void Exec(const std::string& exe, const std::string& dir, const std::vector<std::string>& args,
                       const std::vector<std::string>& env) {
  // As in a shell, 126 and 127 tell a failed setup from a failed exec. _exit skips the exit
  // handlers inherited from the test process.
  if (::chdir(dir.c_str()) != 0) _exit(126);
  ApplyEnvironment(env);
  // The pointers refer to the strings of exe and args, which must stay unchanged until execv.
  // execv takes non-const pointers but leaves the strings alone, and needs the null at the end.
  std::vector<char*> argv{const_cast<char*>(exe.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ::execv(exe.c_str(), argv.data());
  _exit(127);
}

[[noreturn]] void StartChild(const std::string& exe, const std::string& dir, const RunOptions& options,
                             const std::string& in, const std::string& out, const std::string& err) {
  std::FILE* f = std::freopen(options.stdin_null ? "/dev/null" : in.c_str(), "rb", stdin);
  if (!f || !std::freopen(out.c_str(), "wb", stdout) || !std::freopen(err.c_str(), "wb", stderr)) _exit(126);
  ::setenv("GAINCHART_DISPLAY", "headless", 1);
  // The headless default is set before this call, so an entry for it in options.env, setting or
  // unsetting, wins.
  Exec(exe, dir, options.args, options.env);
}

}  // namespace

// The streams are files rather than pipes, so a program with much output cannot block on a full
// pipe while this loop only polls for its end.
RunResult RunProgram(const std::string& program, const std::string& dir, const RunOptions& options) {
  const std::string exe = ProgramPath(program);
  TempDir io;
  const std::string in = io.File("stdin"), out = io.File("stdout"), err = io.File("stderr");
  io.Write("stdin", options.stdin_data);
  // Text still buffered at the fork would exist in both processes and could be written twice.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) StartChild(exe, dir, options, in, out, err);
  RunResult result;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(options.timeout_seconds);
  // With WNOHANG, waitpid gives 0 while the child runs. Past the deadline the child is killed and
  // then waited for without WNOHANG, so that no zombie stays behind and status is filled in.
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      result.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // A program killed at the deadline normally shows exit_code -1 and signal 9 besides timed_out.
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.out = ReadFile(out);
  result.err = ReadFile(err);
  return result;
}

// Makes setpriv the program and the real one its argument: uid 1000 without groups gives
// "--reuid=1000 --regid=1000 --clear-groups", the full path, then the caller's arguments.
// ProgramPath is applied here because RunProgram resolves only the name it starts. The stream
// files are opened before setpriv changes the user, so that user needs no access to their folder.
RunResult RunProgramAs(uid_t uid, const std::string& groups, const std::string& program, const std::string& dir,
                       const RunOptions& options) {
  RunOptions as = options;
  as.args = {"--reuid=" + std::to_string(uid), "--regid=" + std::to_string(uid),
             groups.empty() ? "--clear-groups" : "--groups=" + groups, ProgramPath(program)};
  as.args.insert(as.args.end(), options.args.begin(), options.args.end());
  return RunProgram("/usr/bin/setpriv", dir, as);
}

// A failure before the fork returns early with pid still -1. The object is constructed all the
// same, so its destructor closes whatever descriptors were already stored.
Background::Background(const std::string& program, const std::string& folder, const BackgroundOptions& options)
    : dir(folder) {
  int child_in = -1;
  if (options.on_terminal) {
    if (::openpty(&input, &terminal, nullptr, nullptr, nullptr) != 0) return;
    if (::tcgetattr(terminal, &before) != 0) return;
    child_in = terminal;
  } else {
    int fds[2];
    if (::pipe(fds) != 0) return;
    child_in = fds[0];
    input = fds[1];
  }
  const std::string exe = ProgramPath(program);
  std::fflush(nullptr);
  pid = ::fork();
  if (pid == 0) {
    // Only a session leader without a controlling terminal can take one, so setsid has to come
    // before TIOCSCTTY. With the terminal in control, an interrupt key written to the master side
    // can reach the program as a signal.
    if (options.on_terminal) {
      ::setsid();
      ::ioctl(child_in, TIOCSCTTY, 0);
    }
    ::dup2(child_in, 0);
    if (options.on_terminal && options.output_on_terminal) ::dup2(child_in, 1);
    else ::dup2(::open((dir + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
    ::dup2(::open((dir + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    Exec(exe, dir, options.args, options.env);
  }
  // On a terminal child_in is the same descriptor as terminal, which stays open so that its
  // settings can still be read after the program has ended.
  if (!options.on_terminal) ::close(child_in);
}

Background::~Background() {
  // Ended is asked first because a process already waited for has given up its pid, which the
  // system may hand to another.
  if (pid > 0 && !Ended()) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  if (input >= 0) ::close(input);
  if (terminal >= 0) ::close(terminal);
}

bool Background::Ended() {
  // A child can be waited for once, so ended remembers the success and status stays as that call
  // left it. The pid test matters too: waitpid on -1 would collect any child of the test.
  if (!ended && pid > 0 && ::waitpid(pid, &status, WNOHANG) == pid) ended = true;
  return ended;
}

bool Background::WaitUntil(const std::function<bool()>& ready, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    // Asked before Ended, so a condition that already holds counts even if the program has
    // finished since.
    if (ready()) return true;
    if (Ended()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

bool Background::WaitForFile(const std::string& path, double seconds) {
  return WaitUntil([&] { return FileExists(path); }, seconds);
}

// Returns the raw wait status, to be taken apart with WIFEXITED, WTERMSIG and the like, not an
// exit code.
int Background::Wait(double grace_seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(grace_seconds);
  while (!Ended() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (!Ended()) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    ended = true;
  }
  return status;
}

std::string Background::Out() const { return ReadFile(dir + "/stdout"); }
std::string Background::Err() const { return ReadFile(dir + "/stderr"); }
std::string Background::Maps() const { return ReadFile("/proc/" + std::to_string(pid) + "/maps"); }

// Compares the four mode words and the whole control character array. Members outside these, such
// as separately stored line speeds, do not count.
bool SameTerminalSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

ChildResult RunChild(const std::function<void()>& body, std::string_view input) {
  int out_pipe[2], in_pipe[2];
  if (::pipe(out_pipe) != 0) return {};
  if (::pipe(in_pipe) != 0) {
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    return {};
  }
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out_pipe[1], 1);
    ::dup2(in_pipe[0], 0);
    // Once copied to 0 and 1 the pipe ends are closed. A child that kept the writing end of its
    // own input would never see that input end.
    for (int fd : {out_pipe[0], out_pipe[1], in_pipe[0], in_pipe[1]}) ::close(fd);
    platform::Output.count = 0;  // nothing the parent had buffered
    body();
    _exit(99);
  }
  ::close(out_pipe[1]);
  ::close(in_pipe[0]);
  // A child that ends before reading its input must not kill the test.
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &old);
  // All the input is written before any output is read, so it must fit the pipe's buffer. A failed
  // write is ignored on purpose, and the close after it gives the child its end of input.
  if (!input.empty() && ::write(in_pipe[1], input.data(), input.size()) < 0) {}
  ::close(in_pipe[1]);
  ::sigaction(SIGPIPE, &old, nullptr);
  ChildResult result;
  char buffer[4096];
  // read gives 0 once no process holds the writing end, which is why the parent closed its own
  // copy above. Draining comes before waitpid, or a child blocked on a full pipe would never end.
  for (ssize_t n; (n = ::read(out_pipe[0], buffer, sizeof buffer)) > 0;)
    result.out.append(buffer, static_cast<std::size_t>(n));
  ::close(out_pipe[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

bool ReadPng(const std::string& path, Image& image, std::string* error) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  auto fail = [&](const std::string& why) {
    if (error) *error = path + ": " + why;
    png_image_free(&png);
    return false;
  };
  if (!png_image_begin_read_from_file(&png, path.c_str())) return fail(png.message);
  // Must be taken now: the format is overwritten with plain RGB below, and the file's own layout
  // is lost with it.
  image.palette = (png.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f) {  // the bit depth sits at byte 24 of the IHDR chunk
    // Counted from the start of the file: 8 bytes of signature, 4 of length, 4 of type, 4 of width
    // and 4 of height come before it. A file that cannot be read this far leaves bit_depth as it
    // was.
    unsigned char head[25] = {};
    if (std::fread(head, 1, sizeof head, f) == sizeof head) image.bit_depth = head[24];
    std::fclose(f);
  }
  png.format = PNG_FORMAT_RGB;
  // The size follows from png.format, so it is computed after the change to RGB, which gives three
  // bytes a pixel whatever the file held.
  std::vector<std::uint8_t> bytes(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, bytes.data(), 0, nullptr)) return fail(png.message);
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.rgb.resize(static_cast<std::size_t>(image.width) * image.height);
  // Red goes on top: bytes 12 34 56 (hex) become 0x123456.
  for (std::size_t i = 0; i < image.rgb.size(); ++i)
    image.rgb[i] = (std::uint32_t{bytes[3 * i]} << 16) | (std::uint32_t{bytes[3 * i + 1]} << 8) | bytes[3 * i + 2];
  return true;
}

bool WritePng(const std::string& path, const Image& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> bytes;
  // Undoes the packing of ReadPng, red first. palette and bit_depth are not consulted, so an image
  // read from a palette file is written back as plain RGB.
  for (std::uint32_t p : image.rgb) {
    bytes.push_back(static_cast<std::uint8_t>(p >> 16));
    bytes.push_back(static_cast<std::uint8_t>(p >> 8));
    bytes.push_back(static_cast<std::uint8_t>(p));
  }
  return png_image_write_to_file(&png, path.c_str(), 0, bytes.data(), 0, nullptr) != 0;
}

}  // namespace testsupport
