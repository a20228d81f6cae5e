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

// Reads until `text` arrives, answering the device attributes query;
// false after three seconds without it. Blanks arrive as cursor moves, so
// `text` holds none.
bool readUntil(int master, const std::string& text) {
  std::string seen;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd ready{master, POLLIN, 0};
    if (poll(&ready, 1, 3000) <= 0) return false;
    char buffer[8192];
    ssize_t count = read(master, buffer, sizeof buffer);
    if (count <= 0) return false;
    seen.append(buffer, static_cast<size_t>(count));
    for (size_t query; (query = seen.find("\x1b[c")) != std::string::npos;) {
      const char answer[] = "\x1b[?62;22c";
      if (write(master, answer, sizeof answer - 1) < 0) return false;
      seen.erase(query, 3);
    }
    if (seen.find(text) != std::string::npos) return true;
  }
  return false;
}

bool send(int master, const char* keys) { return write(master, keys, std::char_traits<char>::length(keys)) >= 0; }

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
