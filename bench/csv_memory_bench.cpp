// SPDX-License-Identifier: GPL-2.0-or-later
// The real gainchart-csv on inputs of every size: time and peak resident
// memory (the counter max_rss_kib, the largest of the iterations). The
// memory must not grow with the input: a 2 GB sparse diary or a 2 GB CSV on
// standard input costs what the sample does.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string Tool = std::string(GAINCHART_BIN_DIR) + "/gainchart-csv";

struct Folder {
  std::string path;
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "gainchart-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path = pattern;
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  std::string File(const std::string& name) const { return path + "/" + name; }
};

// Every day set to one weight; `version` makes each run change every record.
std::string Csv(int version) {
  std::string csv = "day,weight,gain\r\n";
  for (int day = 1; day <= 280; ++day)
    csv += std::to_string(day) + "," + std::to_string(100 + version % 50) + ".5,\r\n";
  return csv;
}

// Runs the tool with `head` and then `repeated` (up to `bytes` of it) on its
// standard input, until it stops reading; its exit code and peak memory.
struct Outcome {
  int exit_code = -1;
  long max_rss_kib = 0;
};

Outcome Run(const std::vector<std::string>& args, const std::string& head, const std::string& repeated = "",
            std::uintmax_t bytes = 0) {
  int in[2];
  if (::pipe(in) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::close(in[0]);
    ::close(in[1]);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    std::vector<char*> argv{const_cast<char*>(Tool.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(Tool.c_str(), argv.data());
    _exit(127);
  }
  ::close(in[0]);
  ::signal(SIGPIPE, SIG_IGN);
  auto feed = [&](const char* p, std::size_t n) {
    while (n > 0) {
      const ssize_t put = ::write(in[1], p, n);
      if (put <= 0) return false;
      p += put;
      n -= static_cast<std::size_t>(put);
    }
    return true;
  };
  std::string block;
  while (!repeated.empty() && block.size() < (64u << 10)) block += repeated;
  bool open = feed(head.data(), head.size());
  for (std::uintmax_t left = bytes; open && left > 0;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uintmax_t>(left, block.size()));
    open = feed(block.data(), n);
    left -= n;
  }
  ::close(in[1]);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, usage.ru_maxrss};
}

// Runs `run` once an iteration (given the iteration's number), expecting
// `exit_code`; the peak memory is the largest of them.
template <typename Run>
void Iterate(benchmark::State& state, int exit_code, const Run& run) {
  long peak = 0;
  bool ok = true;
  int n = 0;
  for (auto _ : state) {
    const Outcome o = run(++n);
    ok = ok && o.exit_code == exit_code;
    peak = std::max(peak, o.max_rss_kib);
  }
  state.counters["max_rss_kib"] = static_cast<double>(peak);
  if (!ok) state.SkipWithError("gainchart-csv did not end as it should");
}

std::string SampleRecords() {
  std::ifstream in(std::string(GAINCHART_SAMPLE_DIR) + "/evday.dat", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void BM_CsvUpdateSample(benchmark::State& state) {
  Folder dir;
  std::ofstream(dir.File("evday.dat"), std::ios::binary) << SampleRecords();
  Iterate(state, 0, [&](int n) { return Run({"update", "-", dir.path}, Csv(n)); });
}

void BM_CsvImport(benchmark::State& state) {
  Iterate(state, 0, [&](int) {
    state.PauseTiming();
    const Folder dir;
    state.ResumeTiming();
    return Run({"import", "-", dir.path, "--base", "131.5"}, Csv(1));
  });
}

// The sample's records, then holes up to 2 GB and a last block of data.
void BM_CsvUpdateSparse2GB(benchmark::State& state) {
  Folder dir;
  const off_t size = off_t{2} << 30;
  {
    const std::string records = SampleRecords();
    const int fd = ::open(dir.File("evday.dat").c_str(), O_RDWR | O_CREAT, 0600);
    if (fd < 0 || ::pwrite(fd, records.data(), records.size(), 0) != static_cast<ssize_t>(records.size()) ||
        ::pwrite(fd, "end", 3, size - 3) != 3) {
      state.SkipWithError("no sparse file");
      return;
    }
    ::close(fd);
  }
  Iterate(state, 0, [&](int n) { return Run({"update", "-", dir.path}, Csv(n)); });
}

// Blank lines without end: refused once 16 MiB are read.
void BM_CsvStdin2GB(benchmark::State& state) {
  Folder dir;
  std::ofstream(dir.File("evday.dat"), std::ios::binary) << SampleRecords();
  Iterate(state, 1, [&](int) {
    return Run({"update", "-", dir.path}, "day,weight,gain\r\n", "\r\n", std::uintmax_t{2} << 30);
  });
}

// Just under the limit: one row of 16 million empty fields.
void BM_CsvCommas16MiB(benchmark::State& state) {
  Folder dir;
  Iterate(state, 2, [&](int) { return Run({"import", "-", dir.path}, "day,weight,gain\r\n", ",", (16u << 20) - 64); });
}

BENCHMARK(BM_CsvUpdateSample)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvImport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvUpdateSparse2GB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvStdin2GB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvCommas16MiB)->Unit(benchmark::kMillisecond);

}  // namespace
