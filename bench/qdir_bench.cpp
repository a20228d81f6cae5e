// qdir listing a 511-entry directory, on a FAT image and on a host folder,
// against `mdir` listing the same directory of the same image (spawn to
// exit). Two measures for qdir: the key a user presses to the first page
// on a terminal (qdir on a pseudo-terminal, the clock from the Enter after
// the directory's name to the page's last row arriving), and the whole
// process headless (`zelut run ... qdir` from spawn until its key script
// runs out at the first page).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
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

using zel::bench::readUntil;
using zel::bench::runToEnd;
using zel::bench::send;

namespace fs = std::filesystem;

constexpr int kEntries = 511;
const fs::path kFolder = fs::temp_directory_path() / "zelut-qdir-bench";
const fs::path kImage = kFolder / "many.img";
const fs::path kHost = kFolder / "host";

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

void timeKeyToFirstPage(benchmark::State& state, const fs::path& driveC) {
  static bool made = makeDirectories();
  if (!made) {
    state.SkipWithError("mkfs.fat or mcopy missing");
    return;
  }
  std::vector<std::string> argv = qdir(driveC);
  argv.erase(argv.begin() + 6, argv.begin() + 8);  // no key script: the terminal types
  std::vector<char*> pointers;
  for (std::string& argument : argv) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  setenv("TERM", "xterm-256color", 1);
  for (auto _ : state) {
    winsize size{25, 80, 0, 0};
    int master = -1;
    pid_t child = forkpty(&master, nullptr, nullptr, &size);
    if (child == 0) {
      execv(pointers[0], pointers.data());
      _exit(127);
    }
    bool ready = readUntil(master, "select") && send(master, "c") && readUntil(master, "directory") &&
                 send(master, "MANY") && readUntil(master, "MANY");
    auto start = std::chrono::steady_clock::now();
    bool paged = ready && send(master, "\r") && readUntil(master, "F0011");
    auto elapsed = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(master);
    if (!paged) state.SkipWithError("qdir showed no first page");
  }
}

void BM_QdirKeyToFirstPageFatImage(benchmark::State& state) { timeKeyToFirstPage(state, kImage); }
void BM_QdirKeyToFirstPageHostFolder(benchmark::State& state) { timeKeyToFirstPage(state, kHost); }
void BM_QdirFatImage(benchmark::State& state) { timeRuns(state, qdir(kImage), kRanOutAtTheFirstPage); }
void BM_QdirHostFolder(benchmark::State& state) { timeRuns(state, qdir(kHost), kRanOutAtTheFirstPage); }
void BM_MdirFatImage(benchmark::State& state) { timeRuns(state, {"mdir", "-i", kImage.string(), "::MANY"}, 0); }
// For scale: what reading the host folder's inodes costs the host's own tool.
void BM_LsLongHostFolder(benchmark::State& state) { timeRuns(state, {"ls", "-l", (kHost / "MANY").string()}, 0); }

BENCHMARK(BM_QdirKeyToFirstPageFatImage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_QdirKeyToFirstPageHostFolder)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_QdirFatImage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_QdirHostFolder)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_MdirFatImage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_LsLongHostFolder)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace

BENCHMARK_MAIN();
