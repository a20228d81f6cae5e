// The DOS services on FAT images against mtools doing the same work:
//  - copying 200 files of 1 to 5 KB from a host directory (C:) into a fresh
//    1.2 MB diskette image (A:), against one `mcopy` of the same files;
//  - listing a sub-directory of 511 entries with find first/next on a
//    freshly mounted volume, against one `mdir` of that directory.
// Each iteration starts from a fresh image or a fresh mount; the clock (wall
// time) runs over the work only, never over the image's preparation.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "runtime/platform/keyboard/keysource.h"
#include "runtime/platform/machine/machine.h"
#include "runtime/platform/pc.h"
#include "runtime/platform/terminal/display.h"

namespace fs = std::filesystem;

namespace {

constexpr int kCopyFiles = 200;
constexpr int kSearchFiles = 511;

using Clock = std::chrono::steady_clock;

class NoKeys final : public zel::KeySource {
 public:
  zel::KeyPair nextKey(const char* waitingFor) override { throw zel::KeyScriptExhausted(waitingFor); }
};

// The folders and images the benchmarks share, made once.
struct Workspace {
  fs::path root;
  fs::path source;                   // the 200 files to copy
  fs::path blank;                    // a pristine blank 1.2 MB image
  fs::path target;                   // the image each copy iteration writes
  fs::path searchImage;              // 1.2 MB image with \DIR holding 511 empty files
  std::vector<std::string> names;    // "F000.DAT", ...
  std::vector<std::string> sources;  // their host paths
  std::vector<std::vector<uint8_t>> contents;
  bool ready = false;
  std::string problem;
};

Workspace& workspace() {
  static Workspace space;
  return space;
}

// A size of 1024 to 5120 bytes and the bytes of file `index`, both fixed.
std::vector<uint8_t> contentOf(int index) {
  uint32_t seed = 0x9E3779B9u * static_cast<uint32_t>(index + 1);
  size_t size = 1024 + (seed >> 8) % 4097;
  std::vector<uint8_t> bytes(size);
  for (uint8_t& byte : bytes) {
    seed = seed * 1664525u + 1013904223u;
    byte = static_cast<uint8_t>(seed >> 24);
  }
  return bytes;
}

// Runs `argv` and waits; stdout goes to `output` (a file path), stderr
// stays. Returns the exit status, or -1 when it did not exit normally.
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

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The file count of mdir's summary line ("      200 files ..."); -1 if none.
long mdirFileCount(const fs::path& image, const std::string& dir, const fs::path& listing) {
  if (runTool({"mdir", "-i", image.string(), dir}, listing.c_str()) != 0) return -1;
  std::string text = readText(listing);
  std::smatch match;
  if (!std::regex_search(text, match, std::regex(R"((\d+) files?)"))) return -1;
  return std::stol(match[1].str());
}

bool prepare(Workspace& space) {
  char pattern[] = "/tmp/zelut-dos-bench-XXXXXX";
  if (!mkdtemp(pattern)) {
    space.problem = "no temporary folder";
    return false;
  }
  space.root = pattern;
  space.source = space.root / "src";
  fs::create_directory(space.source);
  for (int i = 0; i < kCopyFiles; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%03d.DAT", i);
    space.names.push_back(name);
    space.sources.push_back((space.source / name).string());
    space.contents.push_back(contentOf(i));
    std::ofstream out(space.sources.back(), std::ios::binary);
    out.write(reinterpret_cast<const char*>(space.contents.back().data()),
              static_cast<std::streamsize>(space.contents.back().size()));
  }

  space.blank = space.root / "blank.img";
  space.target = space.root / "target.img";
  if (runTool({"mkfs.fat", "-C", space.blank.string(), "1200"}) != 0) {
    space.problem = "mkfs.fat failed";
    return false;
  }

  // The search image: \DIR with 511 empty files.
  fs::path empty = space.root / "empty";
  fs::create_directory(empty);
  std::vector<std::string> copy{"mcopy", "-i", "", "-Q"};
  for (int i = 0; i < kSearchFiles; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "E%03d.TXT", i);
    std::ofstream((empty / name).string());
    copy.push_back((empty / name).string());
  }
  space.searchImage = space.root / "search.img";
  fs::copy_file(space.blank, space.searchImage);
  copy[2] = space.searchImage.string();
  copy.push_back("::/DIR");
  if (runTool({"mmd", "-i", space.searchImage.string(), "::/DIR"}) != 0 || runTool(copy) != 0) {
    space.problem = "mmd or mcopy could not fill the search image";
    return false;
  }
  space.ready = true;
  return true;
}

void freshTarget(const Workspace& space) {
  fs::copy_file(space.blank, space.target, fs::copy_options::overwrite_existing);
}

// A machine with C: the source folder and A: the image.
std::unique_ptr<zel::Machine> machineFor(const Workspace& space, const fs::path& image, bool readOnly) {
  auto machine = zel::Machine::create();
  zel::MachineState& state = machine->state();
  for (zel::DriveSlot& slot : state.drives) slot.kind = zel::DriveKind::Absent;
  state.drives[0].kind = zel::DriveKind::Diskette;
  state.drives[0].writeProtected = readOnly ? 1 : 0;
  std::snprintf(state.drives[0].mediaPath, sizeof state.drives[0].mediaPath, "%s", image.c_str());
  state.drives[2].kind = zel::DriveKind::HostDirectory;
  std::snprintf(state.drives[2].mediaPath, sizeof state.drives[2].mediaPath, "%s", space.source.c_str());
  state.currentDrive = 2;
  return machine;
}

// Copies every file from C: to A: through the DOS services; an empty string
// when all went well, else what failed.
std::string copyThroughDos(zel::Pc& pc, const Workspace& space) {
  zel::Dos& dos = pc.dos();
  static std::array<uint8_t, 8192> buffer;
  std::string failure;
  for (const std::string& name : space.names) {
    std::string from = "C:\\" + name;
    std::string to = "A:\\" + name;
    auto in = dos.openFile(from.c_str(), zel::OpenMode::Read);
    if (!in.ok()) return "openFile " + from;
    auto out = dos.createFile(to.c_str(), 0);
    if (!out.ok()) return "createFile " + to;
    for (;;) {
      auto read = dos.readFile(in.value, buffer);
      if (!read.ok()) return "readFile " + from;
      if (read.value == 0) break;
      auto written = dos.writeFile(out.value, std::span<const uint8_t>(buffer.data(), read.value));
      if (!written.ok() || written.value != read.value) return "writeFile " + to;
    }
    if (!dos.closeFile(out.value).ok()) return "closeFile " + to;
    if (!dos.closeFile(in.value).ok()) return "closeFile " + from;
  }
  dos.endProgram();
  dos.diskReset();
  return {};
}

// Counts what find first/next reports for A:\DIR\*.*; -1 on a failed find first.
long searchThroughDos(zel::Pc& pc) {
  zel::Dos& dos = pc.dos();
  std::array<uint8_t, 128> area{};
  dos.setTransferArea(area);
  long count = 0;
  zel::DosStatus found = dos.findFirst("A:\\DIR\\*.*", 0);
  if (!found.ok() && found.error != zel::DosError::NoMoreFiles) return -1;
  while (found.ok()) {
    ++count;
    benchmark::DoNotOptimize(area.data());
    found = dos.findNext();
  }
  return count;
}

std::vector<std::string> mcopyCommand(const Workspace& space) {
  std::vector<std::string> argv{"mcopy", "-i", space.target.string(), "-Q"};
  argv.insert(argv.end(), space.sources.begin(), space.sources.end());
  argv.push_back("::");
  return argv;
}

// Checks an image written by a copy: fsck.fat finds nothing, mdir lists 200
// files, and every file reads back as it was written.
std::string checkCopiedImage(const Workspace& space, const char* who) {
  std::string prefix = std::string(who) + ": ";
  if (runTool({"fsck.fat", "-n", space.target.string()}) != 0) return prefix + "fsck.fat -n reports damage";
  long listed = mdirFileCount(space.target, "::", space.root / "listing.txt");
  if (listed != kCopyFiles) return prefix + "mdir lists " + std::to_string(listed) + " files";
  fs::path back = space.root / "back";
  fs::remove_all(back);
  fs::create_directory(back);
  if (runTool({"mcopy", "-i", space.target.string(), "-Q", "-n", "::*", back.string()}) != 0)
    return prefix + "mcopy could not read the files back";
  for (int i = 0; i < kCopyFiles; ++i) {
    if (readBytes(back / space.names[i]) != space.contents[i]) {
      // mtools may write the short names in lower case.
      std::string lower = space.names[i];
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (readBytes(back / lower) != space.contents[i]) return prefix + space.names[i] + " differs";
    }
  }
  std::printf("%-7s copy checked: fsck.fat -n clean, mdir lists %ld files, all %d read back equal\n", who, listed,
              kCopyFiles);
  return {};
}

// Mean iteration times of the last run of each benchmark, for the summary.
struct Mean {
  double seconds = 0;
  int64_t iterations = 0;
  double ms() const { return iterations ? 1000 * seconds / static_cast<double>(iterations) : 0; }
};
Mean copyOurs, copyMtools, searchOurs, searchMtools;
long searchCountOurs = -1, searchCountMtools = -1;

void BM_CopyOurs(benchmark::State& state) {
  Workspace& space = workspace();
  if (!space.ready) return state.SkipWithError(space.problem.c_str());
  Mean mean;
  for (auto _ : state) {
    freshTarget(space);
    auto machine = machineFor(space, space.target, false);
    zel::HeadlessDisplay display;
    NoKeys keys;
    auto pc = std::make_unique<zel::Pc>(machine->state(), display, keys);
    auto start = Clock::now();
    std::string failure = copyThroughDos(*pc, space);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    mean.seconds += seconds;
    ++mean.iterations;
    if (!failure.empty()) return state.SkipWithError(failure.c_str());
  }
  copyOurs = mean;
  state.counters["files"] = kCopyFiles;
}

void BM_CopyMtools(benchmark::State& state) {
  Workspace& space = workspace();
  if (!space.ready) return state.SkipWithError(space.problem.c_str());
  std::vector<std::string> argv = mcopyCommand(space);
  Mean mean;
  for (auto _ : state) {
    freshTarget(space);
    auto start = Clock::now();
    int status = runTool(argv);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    mean.seconds += seconds;
    ++mean.iterations;
    if (status != 0) return state.SkipWithError("mcopy failed");
  }
  copyMtools = mean;
  state.counters["files"] = kCopyFiles;
}

void BM_SearchOurs(benchmark::State& state) {
  Workspace& space = workspace();
  if (!space.ready) return state.SkipWithError(space.problem.c_str());
  Mean mean;
  long count = 0;
  for (auto _ : state) {
    auto machine = machineFor(space, space.searchImage, true);
    zel::HeadlessDisplay display;
    NoKeys keys;
    auto pc = std::make_unique<zel::Pc>(machine->state(), display, keys);
    auto start = Clock::now();
    count = searchThroughDos(*pc);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    mean.seconds += seconds;
    ++mean.iterations;
    if (count != kSearchFiles) return state.SkipWithError(("found " + std::to_string(count)).c_str());
  }
  searchOurs = mean;
  searchCountOurs = count;
  state.counters["files"] = static_cast<double>(count);
}

void BM_SearchMtools(benchmark::State& state) {
  Workspace& space = workspace();
  if (!space.ready) return state.SkipWithError(space.problem.c_str());
  std::vector<std::string> argv{"mdir", "-i", space.searchImage.string(), "::/DIR"};
  Mean mean;
  for (auto _ : state) {
    auto start = Clock::now();
    int status = runTool(argv);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    mean.seconds += seconds;
    ++mean.iterations;
    if (status != 0) return state.SkipWithError("mdir failed");
  }
  searchMtools = mean;
  state.counters["files"] = static_cast<double>(searchCountMtools);
}

BENCHMARK(BM_CopyOurs)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_CopyMtools)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SearchOurs)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SearchMtools)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Runs both copies once and checks their images, and counts both listings.
void verify(Workspace& space) {
  freshTarget(space);
  {
    auto machine = machineFor(space, space.target, false);
    zel::HeadlessDisplay display;
    NoKeys keys;
    zel::Pc pc(machine->state(), display, keys);
    std::string failure = copyThroughDos(pc, space);
    if (!failure.empty()) std::printf("ours:   copy failed at %s\n", failure.c_str());
  }
  std::string problem = checkCopiedImage(space, "ours:");
  if (!problem.empty()) std::printf("CHECK FAILED %s\n", problem.c_str());

  freshTarget(space);
  if (runTool(mcopyCommand(space)) != 0) std::printf("mtools: mcopy failed\n");
  problem = checkCopiedImage(space, "mtools:");
  if (!problem.empty()) std::printf("CHECK FAILED %s\n", problem.c_str());

  {
    auto machine = machineFor(space, space.searchImage, true);
    zel::HeadlessDisplay display;
    NoKeys keys;
    zel::Pc pc(machine->state(), display, keys);
    searchCountOurs = searchThroughDos(pc);
  }
  // mdir counts "." and ".." among its files; find first/next with
  // attribute 0 reports neither.
  fs::path listing = space.root / "listing.txt";
  long listed = mdirFileCount(space.searchImage, "::/DIR", listing);
  std::string text = readText(listing);
  long directories = 0;
  for (size_t at = text.find("<DIR>"); at != std::string::npos; at = text.find("<DIR>", at + 1)) ++directories;
  searchCountMtools = listed < 0 ? -1 : listed - directories;
  std::printf(
      "search: findFirst/findNext A:\\DIR\\*.* found %ld files; mdir ::/DIR lists %ld entries = %ld files"
      " + %ld directories (. and ..)\n",
      searchCountOurs, listed, searchCountMtools, directories);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("MTOOLS_NO_VFAT", "1", 1);
  setenv("MTOOLS_SKIP_CHECK", "1", 1);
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

  auto ratio = [](const Mean& ours, const Mean& theirs) { return theirs.ms() > 0 ? ours.ms() / theirs.ms() : 0.0; };
  std::printf("\ncopy 200 files:   ours %.3f ms, mcopy %.3f ms, ours/mtools %.2f\n", copyOurs.ms(), copyMtools.ms(),
              ratio(copyOurs, copyMtools));
  std::printf("search 511 (ours %ld, mdir %ld): ours %.3f ms, mdir %.3f ms, ours/mtools %.3f\n", searchCountOurs,
              searchCountMtools, searchOurs.ms(), searchMtools.ms(), ratio(searchOurs, searchMtools));
  if (!space.root.empty()) fs::remove_all(space.root);
  return 0;
}
