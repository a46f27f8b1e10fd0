// SPDX-License-Identifier: GPL-2.0-or-later
// gainchart-csv: the weights of a diary's "evday.dat" as CSV and back, and
// what its two files hold in words.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/options.h"
#include "platform/runtime/replace_file.h"
#include "utils/csv/check.h"
#include "utils/csv/diary.h"
#include "utils/csv/reading.h"
#include "utils/csv/real6_text.h"

namespace {

namespace fs = std::filesystem;
using gaincsv::ExitBadInput;
using gaincsv::ExitFileProblem;

constexpr const char* Usage =
    "usage: gainchart-csv export [DIR]\n"
    "       gainchart-csv check [DIR]\n"
    "       gainchart-csv import FILE.csv DIR [--base WEIGHT [--driver N]]\n"
    "       gainchart-csv update FILE.csv DIR\n"
    "FILE.csv may be - for standard input. See gainchart-csv(1).\n";

constexpr std::uintmax_t MaxCsvBytes = 16u << 20;  // far beyond 280 rows

int UsageError(const std::string& why) {
  std::fprintf(stderr, "gainchart-csv: %s\n%s", why.c_str(), Usage);
  return ExitBadInput;
}

// The CSV, read through a small buffer with the size limit applied as it
// comes (standard input too): nothing past the limit is read.
struct CsvInput {
  int fd = -1;
  std::uintmax_t total = 0;
  bool too_large = false;
  int read_error = 0;
  long Read(char* buffer, std::size_t size) {
    // A failure is sticky: once a flag is set, later calls fail too without touching the
    // descriptor.
    if (too_large || read_error) return -1;
    // Room for one byte more than the limit tells a full input from an oversized one: 16777216
    // bytes pass, and the next byte sets too_large. It also keeps room at 1 or more, so a result
    // of 0 can only mean the end of the input.
    const std::size_t room = static_cast<std::size_t>(MaxCsvBytes + 1 - total);
    ssize_t n;
    do n = ::read(fd, buffer, size < room ? size : room);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
      read_error = errno;
      return -1;
    }
    total += static_cast<std::uintmax_t>(n);
    if (total > MaxCsvBytes) {
      too_large = true;
      return -1;
    }
    return n;
  }
};

// CsvUnreadable has been reported already and leads to exit code 1; CsvFaulty leaves its position
// and message in the error for the caller to print, with exit code 2.
enum CsvOutcome { CsvRead, CsvUnreadable, CsvFaulty };

CsvOutcome ReadCsv(const std::string& name, gaincsv::WeightTable& table, gaincsv::CsvError& error) {
  CsvInput in;
  in.fd = name == "-" ? 0 : ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st {};
  // A pipe (such as the /dev/fd/63 of a shell's <(...)) is read as a stream,
  // as standard input is; a folder or a device is no CSV.
  const bool stream = in.fd >= 0 && ::fstat(in.fd, &st) == 0 && (name == "-" || S_ISFIFO(st.st_mode));
  if (in.fd < 0 || (!stream && !S_ISREG(st.st_mode))) {
    if (in.fd < 0 && errno == ENOENT) std::fprintf(stderr, "gainchart-csv: %s: no such CSV file\n", name.c_str());
    else if (in.fd < 0) std::fprintf(stderr, "gainchart-csv: %s: opening it: %s\n", name.c_str(), std::strerror(errno));
    else
      std::fprintf(stderr, "gainchart-csv: %s: not a CSV file but %s\n", name.c_str(),
                   S_ISDIR(st.st_mode) ? "a folder" : "a device or other special file");
    if (in.fd > 0) ::close(in.fd);
    return CsvUnreadable;
  }
  if (name != "-") ::fcntl(in.fd, F_SETFL, 0);  // O_NONBLOCK only kept a fifo's open from blocking
  const gaincsv::CsvSource source = [&in](char* buffer, std::size_t size) { return in.Read(buffer, size); };
  bool ok = gaincsv::ReadWeightTable(source, table, error);
  // A fault in the first rows of a huge input: the size is still what counts.
  char rest[65536];
  while (!ok && !in.too_large && !in.read_error && in.Read(rest, sizeof rest) > 0) {}
  if (in.fd > 0) ::close(in.fd);
  const std::string shown = name == "-" ? "stdin" : name;
  if (in.too_large) {
    std::fprintf(stderr, "gainchart-csv: %s: larger than %ju MiB, too large for a diary CSV; nothing written\n",
                 shown.c_str(), MaxCsvBytes >> 20);
    return CsvUnreadable;
  }
  if (in.read_error) {
    std::fprintf(stderr, "gainchart-csv: %s: cannot be read: %s\n", shown.c_str(), std::strerror(in.read_error));
    return CsvUnreadable;
  }
  return ok ? CsvRead : CsvFaulty;
}

// The writers' folder is walked as the links at its files are (a link on
// its way that another user could have placed is refused) and held while
// they work in it; the readers' is entered as the system finds it.
bool EnterFolderToWrite(const std::string& dir) {
  platform::FileError error;
  if (platform::EnterFolder(dir, error)) return true;
  if (error.code == 0) std::fprintf(stderr, "gainchart-csv: %s; nothing written\n", error.Text().c_str());
  else std::fprintf(stderr, "gainchart-csv: %s: not a folder that can be entered\n", dir.c_str());
  return false;
}

// Changes the current folder of the whole process, so a relative path used afterwards is resolved
// from the diary folder.
bool EnterFolder(const std::string& dir) {
  std::error_code ec;
  fs::current_path(dir, ec);
  if (!ec) return true;
  std::fprintf(stderr, "gainchart-csv: %s: not a folder that can be entered\n", dir.c_str());
  return false;
}

// The whole text must be a decimal number that fits 16 bits: "-1" is accepted, but "+9", "9x" and
// "40000" are not. The driver is left as it was on failure.
bool ParseDriver(const std::string& text, std::int16_t& driver) {
  long value = 0;
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value);
  if (text.empty() || result.ec != std::errc() || result.ptr != end || value < -32768 || value > 32767) return false;
  driver = static_cast<std::int16_t>(value);
  return true;
}

struct Arguments {
  std::vector<std::string> positional;
  std::optional<std::string> base, driver;
};

// Starts behind the command at index 2. An option takes the next argument whatever it looks like,
// so "--base -5" gives a base of "-5"; a repeated option keeps its last value. A lone "-" counts
// as positional because it names standard input.
bool SplitArguments(int argc, char** argv, Arguments& a, std::string& why) {
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--base" || arg == "--driver") {
      if (i + 1 >= argc) {
        why = arg + " needs a value";
        return false;
      }
      (arg == "--base" ? a.base : a.driver) = argv[++i];
    } else if (arg.size() > 1 && arg[0] == '-' && arg != "-") {
      why = "unknown option " + arg;
      return false;
    } else {
      a.positional.push_back(arg);
    }
  }
  return true;
}

int RunImportOrUpdate(bool import, const Arguments& a) {
  if (a.positional.size() != 2) return UsageError("expected FILE.csv and DIR");
  if (!import && (a.base || a.driver)) return UsageError("--base and --driver belong to import");
  if (a.driver && !a.base) return UsageError("--driver needs --base (it goes into gbw.cfg)");
  std::optional<gaincsv::NewSettings> settings;
  if (a.base) {
    settings.emplace();
    if (gaincsv::ParseReal6(*a.base, settings->base) != gaincsv::NumberOk)
      return UsageError("--base " + *a.base + " is not a weight");
    if (a.driver && !ParseDriver(*a.driver, settings->driver))
      return UsageError("--driver " + *a.driver + " is not a driver number");
  }
  gaincsv::WeightTable table;
  gaincsv::CsvError error;
  const CsvOutcome read = ReadCsv(a.positional[0], table, error);
  if (read == CsvUnreadable) return ExitFileProblem;
  if (!EnterFolderToWrite(a.positional[1])) return ExitFileProblem;
  if (read == CsvFaulty) {
    const std::string shown = a.positional[0] == "-" ? "stdin" : a.positional[0];
    std::fprintf(stderr, "%s:%d:%d: %s\n", shown.c_str(), error.line, error.column, error.message.c_str());
    return ExitBadInput;
  }
  return import ? gaincsv::ImportDiary(table, settings) : gaincsv::UpdateDiary(table);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {  // answered before anything is read or written
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(Usage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::fputs(platform::VersionText("gainchart-csv").c_str(), stdout);
      return 0;
    }
  }
  if (argc < 2) return UsageError("no command");
  const std::string command = argv[1];
  Arguments a;
  std::string why;
  if (!SplitArguments(argc, argv, a, why)) return UsageError(why);
  if (command == "export" || command == "check") {
    if (a.base || a.driver) return UsageError("--base and --driver belong to import");
    if (a.positional.size() > 1) return UsageError(command + " takes at most one DIR");
    if (!a.positional.empty() && !EnterFolder(a.positional[0])) return ExitFileProblem;
    return command == "export" ? gaincsv::ExportDiary() : gaincsv::CheckDiary();
  }
  if (command == "import" || command == "update") return RunImportOrUpdate(command == "import", a);
  return UsageError("unknown command " + command);
}
