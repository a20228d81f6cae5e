// The first scan of a large host folder (C:) through the DOS services, against
// `ls -f` of the same folder in the same run:
//  - folders of 10 000 and 20 000 empty files named
//    a_rather_long_file_name_NNNNN.text, which all collide on their first six
//    characters, so that every one of them gets a mangled name (A_RATH~1.TEX,
//    A_RAT~10.TEX, ... A_~10000.TEX);
//  - FirstScan: find first/next of C:\*.* on a fresh PC whose names/ folder
//    is empty, so that every name is given out and stored in the names map;
//  - StoredScan: the same on a fresh PC that reads the names map an earlier
//    scan wrote;
//  - LsF: one `ls -f` of the folder (no sorting, no stat per entry).
// The clock (wall time) runs over the work only, never over making the
// folders or emptying the names/ folder.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "runtime/platform/keyboard/keysource.h"
#include "runtime/platform/machine/machine.h"
#include "runtime/platform/pc.h"
#include "runtime/platform/terminal/display.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSizes[] = {10000, 20000};
constexpr double kFirstScanLimitSeconds = 0.5;  // for 20 000 names

using Clock = std::chrono::steady_clock;

class NoKeys final : public zel::KeySource {
 public:
  zel::KeyPair nextKey(const char* waitingFor) override { throw zel::KeyScriptExhausted(waitingFor); }
};

struct Workspace {
  fs::path root;
  std::map<int, fs::path> folders;  // by file count
  fs::path pcDirectory;             // the PC's folder; names/ in it holds the maps
  bool ready = false;
  std::string problem;
};

Workspace& workspace() {
  static Workspace space;
  return space;
}

// Runs `argv` and waits; stdout goes to `output` (a file path). Returns the
// exit status, or -1 when it did not exit normally.
int runTool(const std::vector<std::string>& argv, const char* output = "/dev/null") {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t child = fork();
  if (child == 0) {
    int out = open(output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) {
      dup2(out, STDOUT_FILENO);
      close(out);
    }
    execvp(args[0], args.data());
    _exit(127);
  }
  if (child < 0) return -1;
  int status = 0;
  if (waitpid(child, &status, 0) < 0 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

bool prepare(Workspace& space) {
  char pattern[] = "/tmp/zelut-hostscan-bench-XXXXXX";
  if (!mkdtemp(pattern)) {
    space.problem = "no temporary folder";
    return false;
  }
  space.root = pattern;
  space.pcDirectory = space.root / "pc";
  fs::create_directory(space.pcDirectory);
  for (int count : kSizes) {
    fs::path folder = space.root / ("long" + std::to_string(count));
    fs::create_directory(folder);
    for (int i = 0; i < count; ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "a_rather_long_file_name_%05d.text", i);
      int fd = open((folder / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd < 0) {
        space.problem = "cannot create " + (folder / name).string();
        return false;
      }
      close(fd);
    }
    space.folders[count] = folder;
  }
  space.ready = true;
  return true;
}

// An empty names/ folder: the next scan gives out every name afresh.
void forgetNames(const Workspace& space) {
  std::error_code ignored;
  fs::remove_all(space.pcDirectory / "names", ignored);
}

// A machine with C: the folder and the PC's names/ folder under the workspace.
std::unique_ptr<zel::Machine> machineFor(const Workspace& space, const fs::path& folder) {
  auto machine = zel::Machine::create();
  zel::MachineState& state = machine->state();
  for (zel::DriveSlot& slot : state.drives) slot.kind = zel::DriveKind::Absent;
  state.drives[2].kind = zel::DriveKind::HostDirectory;
  state.drives[2].writeProtected = 1;
  std::snprintf(state.drives[2].mediaPath, sizeof state.drives[2].mediaPath, "%s", folder.c_str());
  std::snprintf(state.pcDirectory, sizeof state.pcDirectory, "%s", space.pcDirectory.c_str());
  state.currentDrive = 2;
  return machine;
}

// The names find first/next reports for C:\*.*, in order; empty on a failed
// find first.
std::vector<std::string> searchThroughDos(zel::Pc& pc) {
  zel::Dos& dos = pc.dos();
  std::array<uint8_t, 128> area{};
  dos.setTransferArea(area);
  std::vector<std::string> names;
  zel::DosStatus found = dos.findFirst("C:\\*.*", 0);
  while (found.ok()) {
    names.emplace_back(reinterpret_cast<const char*>(area.data() + 30));
    benchmark::DoNotOptimize(area.data());
    found = dos.findNext();
  }
  return names;
}

// One timed scan on a fresh PC; `count` gets what it found.
double timedScan(const Workspace& space, const fs::path& folder, size_t& count) {
  auto machine = machineFor(space, folder);
  zel::HeadlessDisplay display;
  NoKeys keys;
  auto pc = std::make_unique<zel::Pc>(machine->state(), display, keys);
  auto start = Clock::now();
  count = searchThroughDos(*pc).size();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Mean {
  double seconds = 0;
  int64_t iterations = 0;
  double ms() const { return iterations ? 1000 * seconds / static_cast<double>(iterations) : 0; }
};
std::map<int, Mean> firstScan, storedScan, lsF;

void BM_FirstScan(benchmark::State& state) {
  Workspace& space = workspace();
  if (!space.ready) return state.SkipWithError(space.problem.c_str());
  int files = static_cast<int>(state.range(0));
  Mean mean;
  for (auto _ : state) {
    forgetNames(space);
    size_t count = 0;
    double seconds = timedScan(space, space.folders[files], count);
    state.SetIterationTime(seconds);
    mean.seconds += seconds;
    ++mean.iterations;
    if (count != static_cast<size_t>(files)) return state.SkipWithError(("found " + std::to_string(count)).c_str());
  }
  firstScan[files] = mean;
  state.counters["files"] = files;
}

void BM_StoredScan(benchmark::State& state) {
  Workspace& space = workspace();
  if (!space.ready) return state.SkipWithError(space.problem.c_str());
  int files = static_cast<int>(state.range(0));
  forgetNames(space);
  size_t count = 0;
  timedScan(space, space.folders[files], count);  // writes the names map
  Mean mean;
  for (auto _ : state) {
    double seconds = timedScan(space, space.folders[files], count);
    state.SetIterationTime(seconds);
    mean.seconds += seconds;
    ++mean.iterations;
    if (count != static_cast<size_t>(files)) return state.SkipWithError(("found " + std::to_string(count)).c_str());
  }
  storedScan[files] = mean;
  state.counters["files"] = files;
}

void BM_LsF(benchmark::State& state) {
  Workspace& space = workspace();
  if (!space.ready) return state.SkipWithError(space.problem.c_str());
  int files = static_cast<int>(state.range(0));
  std::vector<std::string> argv{"ls", "-f", space.folders[files].string()};
  Mean mean;
  for (auto _ : state) {
    auto start = Clock::now();
    int status = runTool(argv);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    mean.seconds += seconds;
    ++mean.iterations;
    if (status != 0) return state.SkipWithError("ls -f failed");
  }
  lsF[files] = mean;
  state.counters["files"] = files;
}

BENCHMARK(BM_FirstScan)->Arg(10000)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_StoredScan)->Arg(10000)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_LsF)->Arg(10000)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Checks once per folder that find first/next reports every file under a
// distinct name, the same names on a second PC reading the stored map, and
// that `ls -f` lists every file (and . and ..).
void verify(Workspace& space) {
  for (int files : kSizes) {
    const fs::path& folder = space.folders[files];
    forgetNames(space);
    std::vector<std::string> first, second;
    for (std::vector<std::string>* names : {&first, &second}) {
      auto machine = machineFor(space, folder);
      zel::HeadlessDisplay display;
      NoKeys keys;
      zel::Pc pc(machine->state(), display, keys);
      *names = searchThroughDos(pc);
    }
    size_t distinct = std::set<std::string>(first.begin(), first.end()).size();
    fs::path listing = space.root / "listing.txt";
    long lines = -1;
    if (runTool({"ls", "-f", folder.string()}, listing.c_str()) == 0) {
      std::ifstream in(listing);
      lines = 0;
      for (std::string line; std::getline(in, line);) ++lines;
    }
    std::printf(
        "%d files: find first/next found %zu, %zu distinct names (%s ... %s), stored map gives %s;"
        " ls -f lists %ld entries\n",
        files, first.size(), distinct, first.empty() ? "-" : first.front().c_str(),
        first.empty() ? "-" : first.back().c_str(), first == second ? "the same names" : "OTHER NAMES", lines);
    if (first.size() != static_cast<size_t>(files) || distinct != first.size() || first != second)
      std::printf("CHECK FAILED for %d files\n", files);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Workspace& space = workspace();
  if (prepare(space))
    verify(space);
  else
    std::printf("setup failed: %s\n", space.problem.c_str());
  std::fflush(stdout);

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::printf("\n");
  for (int files : kSizes) {
    const Mean& ls = lsF[files];
    auto ratio = [&](const Mean& ours) { return ls.ms() > 0 ? ours.ms() / ls.ms() : 0.0; };
    std::printf(
        "%d long names: first scan %.3f ms, stored-map scan %.3f ms, ls -f %.3f ms;"
        " first/ls %.1f, stored/ls %.1f\n",
        files, firstScan[files].ms(), storedScan[files].ms(), ls.ms(), ratio(firstScan[files]),
        ratio(storedScan[files]));
  }
  if (firstScan.count(20000) && firstScan[20000].iterations)
    std::printf("first scan of 20 000 names %s %.1f s\n",
                firstScan[20000].ms() / 1000 < kFirstScanLimitSeconds ? "under" : "NOT under", kFirstScanLimitSeconds);
  if (!space.root.empty()) fs::remove_all(space.root);
  return 0;
}
