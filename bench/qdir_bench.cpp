// qdir from its drive key to the first page of a 511-entry directory, whole
// process (`zelut run ... qdir` until its key script runs out at the first
// page), on a FAT image and on a host folder, against `mdir` listing the
// same directory of the same image; all timed from spawn to exit.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kEntries = 511;
const fs::path kFolder = fs::temp_directory_path() / "zelut-qdir-bench";
const fs::path kImage = kFolder / "many.img";
const fs::path kHost = kFolder / "host";

// Runs `argv` to its end, its output to /dev/null; the exit status, -1 when
// it could not start.
int runToEnd(std::vector<std::string> argv) {
  std::vector<char*> pointers;
  for (std::string& argument : argv) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  int started = posix_spawnp(&child, pointers[0], &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return -1;
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// An 8 MB FAT16 image and a host folder, each with directory MANY holding
// 511 small files.
bool makeDirectories() {
  fs::remove_all(kFolder);
  fs::path files = kHost / "MANY";
  fs::create_directories(files);
  for (int index = 0; index < kEntries; ++index) {
    char name[16];
    std::snprintf(name, sizeof name, "F%04d.TXT", index);
    std::ofstream(files / name) << "entry " << index;
  }
  std::string command = "mkfs.fat -F 16 -s 2 -C " + kImage.string() +
                        " 8192 >/dev/null && MTOOLS_SKIP_CHECK=1 mcopy -s -i " + kImage.string() + " " +
                        files.string() + " :: >/dev/null";
  return std::system(command.c_str()) == 0;
}

void timeRuns(benchmark::State& state, const std::vector<std::string>& argv, int expectedStatus) {
  static bool made = makeDirectories();
  if (!made) {
    state.SkipWithError("mkfs.fat or mcopy missing");
    return;
  }
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    int status = runToEnd(argv);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (status != expectedStatus) state.SkipWithError("the run did not end as expected");
  }
}

std::vector<std::string> qdir(const fs::path& driveC) {
  return {std::string(ZELUT_BIN_DIR) + "/zelut",
          "run",
          "--pc",
          (kFolder / "pc").string(),
          "--drive",
          "C=" + driveC.string(),
          "--keys",
          "cMANY{Enter}",
          "qdir"};
}

constexpr int kRanOutAtTheFirstPage = 3;

void BM_QdirFatImage(benchmark::State& state) { timeRuns(state, qdir(kImage), kRanOutAtTheFirstPage); }
void BM_QdirHostFolder(benchmark::State& state) { timeRuns(state, qdir(kHost), kRanOutAtTheFirstPage); }
void BM_MdirFatImage(benchmark::State& state) { timeRuns(state, {"mdir", "-i", kImage.string(), "::MANY"}, 0); }

BENCHMARK(BM_QdirFatImage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_QdirHostFolder)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_MdirFatImage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace

BENCHMARK_MAIN();
