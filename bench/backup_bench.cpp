// bkhdisk backing up 300 small files (a root and four sub-directories) from
// a host folder, and from a FAT image, onto 1.2 MB diskette images, whole
// process (`zelut run ... bkhdisk` from the drive key to the end, two
// diskettes since a diskette's root takes 222 files), against `mcopy -s`
// of the same tree onto the same kind of image; all timed from spawn to
// exit, fresh images made before each timing; the children's CPU time
// beside it, which the machine's load disturbs less.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/processes.h"

namespace {

using zel::bench::runToEnd;

namespace fs = std::filesystem;

constexpr int kFiles = 300, kSubdirectories = 4;
const fs::path kFolder = fs::temp_directory_path() / "zelut-backup-bench";
const fs::path kHost = kFolder / "host";
const fs::path kSourceImage = kFolder / "source.img";
const fs::path kBlank = kFolder / "blank.img";
const fs::path kFirst = kFolder / "first.img", kSecond = kFolder / "second.img";

// The tree: 100 files in the root, 50 in each of SUB1 to SUB4, of 200 to
// 3,000 bytes; the same tree on an 8 MB FAT16 image; a blank 1.2 MB image.
bool makeTree() {
  fs::remove_all(kFolder);
  fs::create_directories(kHost);
  for (int index = 0; index < kFiles; ++index) {
    fs::path folder = index < 100 ? kHost : kHost / ("SUB" + std::to_string(1 + (index - 100) / 50));
    fs::create_directories(folder);
    char name[16];
    std::snprintf(name, sizeof name, "F%04d.DAT", index);
    std::ofstream(folder / name, std::ios::binary) << std::string(200 + (index * 977) % 2800, char('a' + index % 26));
  }
  std::string command = "mkfs.fat -C " + kBlank.string() + " 1200 >/dev/null && mkfs.fat -F 16 -s 2 -C " +
                        kSourceImage.string() + " 8192 >/dev/null && MTOOLS_SKIP_CHECK=1 mcopy -s -m -i " +
                        kSourceImage.string() + " " + kHost.string() + "/* :: >/dev/null";
  return std::system(command.c_str()) == 0;
}

void freshImages() {
  fs::copy_file(kBlank, kFirst, fs::copy_options::overwrite_existing);
  fs::copy_file(kBlank, kSecond, fs::copy_options::overwrite_existing);
}

// User and system time of the children that have ended, in ms.
double childCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

void timeRuns(benchmark::State& state, const std::vector<std::string>& argv) {
  static bool made = makeTree();
  if (!made) {
    state.SkipWithError("mkfs.fat or mcopy missing");
    return;
  }
  double cpuMs = 0;
  for (auto _ : state) {
    freshImages();
    double cpuBefore = childCpuMs();
    auto start = std::chrono::steady_clock::now();
    int status = runToEnd(argv);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    cpuMs += childCpuMs() - cpuBefore;
    if (status != 0) state.SkipWithError("the run did not end as expected");
  }
  state.counters["files"] = kFiles;
  state.counters["child_cpu_ms"] = cpuMs / static_cast<double>(state.iterations());
}

// Drive C, no log, diskette 1 (fresh: 'c' to go on), diskette 2 after the
// entry limit, then the end.
std::vector<std::string> bkhdisk(const fs::path& driveC) {
  return {std::string(ZELUT_BIN_DIR) + "/zelut",
          "run",
          "--pc",
          (kFolder / "pc").string(),
          "--drive",
          "C=" + driveC.string(),
          "--drive",
          "A=" + kFirst.string(),
          "--keys",
          "cncc{insert A: " + kSecond.string() + "}cc{Enter}",
          "bkhdisk"};
}

void BM_BkhdiskHostFolder(benchmark::State& state) { timeRuns(state, bkhdisk(kHost)); }
// The fixed cost in the figures above: zelut run and bkhdisk started, the
// banner shown, the run ended at the drive question.
void BM_BkhdiskStartAndEnd(benchmark::State& state) {
  std::vector<std::string> argv = bkhdisk(kHost);
  argv[argv.size() - 2] = "C";
  timeRuns(state, argv);
}
void BM_BkhdiskFatImage(benchmark::State& state) { timeRuns(state, bkhdisk(kSourceImage)); }
void BM_McopyTree(benchmark::State& state) {
  std::vector<std::string> argv = {"mcopy", "-s", "-m", "-i", kFirst.string()};
  for (const fs::directory_entry& entry : fs::directory_iterator(kHost)) argv.push_back(entry.path().string());
  argv.push_back("::");
  timeRuns(state, argv);
}

BENCHMARK(BM_BkhdiskHostFolder)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_BkhdiskFatImage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_BkhdiskStartAndEnd)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_McopyTree)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

BENCHMARK_MAIN();
