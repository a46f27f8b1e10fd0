// gainchart-csv: the weights of a diary's "evday.dat" as CSV and back.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "utils/csv/diary.h"
#include "utils/csv/real6_text.h"

namespace {

namespace fs = std::filesystem;
using gaincsv::ExitBadInput;
using gaincsv::ExitFileProblem;

constexpr const char* Usage =
    "usage: gainchart-csv export [DIR]\n"
    "       gainchart-csv import FILE.csv DIR [--base WEIGHT [--driver N]]\n"
    "       gainchart-csv update FILE.csv DIR\n"
    "FILE.csv may be - for standard input. See gainchart-csv(1).\n";

constexpr std::uintmax_t MaxCsvBytes = 16u << 20;  // far beyond 280 rows

int UsageError(const std::string& why) {
  std::fprintf(stderr, "gainchart-csv: %s\n%s", why.c_str(), Usage);
  return ExitBadInput;
}

bool ReadCsv(const std::string& name, std::string& text) {
  if (name == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    if (text.size() <= MaxCsvBytes) return true;
  } else {
    std::error_code ec;
    if (!fs::is_regular_file(name, ec)) {
      std::fprintf(stderr, "gainchart-csv: %s: no such CSV file\n", name.c_str());
      return false;
    }
    if (fs::file_size(name, ec) <= MaxCsvBytes) {
      std::FILE* f = std::fopen(name.c_str(), "rb");
      if (!f) {
        std::fprintf(stderr, "gainchart-csv: %s: cannot be read\n", name.c_str());
        return false;
      }
      char chunk[65536];
      std::size_t n = 0;
      while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
      const bool ok = !std::ferror(f);
      std::fclose(f);
      if (ok && text.size() <= MaxCsvBytes) return true;
    }
  }
  std::fprintf(stderr, "gainchart-csv: %s: cannot be read or too large for a diary CSV\n", name.c_str());
  return false;
}

bool EnterFolder(const std::string& dir) {
  std::error_code ec;
  fs::current_path(dir, ec);
  if (!ec) return true;
  std::fprintf(stderr, "gainchart-csv: %s: not a folder that can be entered\n", dir.c_str());
  return false;
}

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
  std::string csv;
  if (!ReadCsv(a.positional[0], csv)) return ExitFileProblem;
  if (!EnterFolder(a.positional[1])) return ExitFileProblem;
  const std::string shown = a.positional[0] == "-" ? "stdin" : a.positional[0];
  return import ? gaincsv::ImportDiary(shown, csv, settings) : gaincsv::UpdateDiary(shown, csv);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {  // answered before anything is read or written
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(Usage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::puts("gainchart-csv " GAINCHART_VERSION);
      return 0;
    }
  }
  if (argc < 2) return UsageError("no command");
  const std::string command = argv[1];
  Arguments a;
  std::string why;
  if (!SplitArguments(argc, argv, a, why)) return UsageError(why);
  if (command == "export") {
    if (a.base || a.driver) return UsageError("--base and --driver belong to import");
    if (a.positional.size() > 1) return UsageError("export takes at most one DIR");
    if (!a.positional.empty() && !EnterFolder(a.positional[0])) return ExitFileProblem;
    return gaincsv::ExportDiary();
  }
  if (command == "import" || command == "update") return RunImportOrUpdate(command == "import", a);
  return UsageError("unknown command " + command);
}
