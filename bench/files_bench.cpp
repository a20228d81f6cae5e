// The file transfer programs, whole process (`zelut run` with a key script,
// from spawn to exit), each against the host tool that does the same work
// in the same run: bklarge of a 1 MB file onto three 360 KB images against
// `split -b`, rslarge of the three pieces against `cat`, filecm of a 10 MB
// file between host folders against `cp`, txtconv of 1 MB against `tr`.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/processes.h"

namespace {

using zel::bench::runToEnd;

namespace fs = std::filesystem;

constexpr size_t kMegabyte = 1'048'576;
constexpr long kPieceBytes = 362'496;  // the free bytes of a fresh 360 KB diskette
const fs::path kFolder = fs::temp_directory_path() / "zelut-files-bench";
const fs::path kDriveC = kFolder / "c", kDriveD = kFolder / "d", kPeer = kFolder / "peer";
const fs::path kBlank = kFolder / "blank.img";

void writePattern(const fs::path& path, size_t count) {
  std::string bytes(count, '\0');
  unsigned seed = 17;
  for (char& byte : bytes) {
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<char>(seed >> 16);
  }
  std::ofstream(path, std::ios::binary) << bytes;
}

fs::path image(int index) { return kFolder / ("disk" + std::to_string(index) + ".img"); }

// Host folders with a 1 MB and a 10 MB file, a blank 360 KB image, and a
// series of three diskettes holding the 1 MB file's pieces (made by
// bklarge itself).
bool prepare() {
  fs::remove_all(kFolder);
  for (const fs::path& folder : {kDriveC, kDriveD, kPeer}) fs::create_directories(folder);
  writePattern(kDriveC / "BIG.BIN", kMegabyte);
  writePattern(kDriveC / "TEN.BIN", 10 * kMegabyte);
  if (std::system(("mkfs.fat -C " + kBlank.string() + " 360 >/dev/null").c_str()) != 0) return false;
  return true;
}

std::vector<std::string> zelut(const std::string& script, const std::string& program,
                               const std::vector<std::string>& drives) {
  std::vector<std::string> argv = {std::string(ZELUT_BIN_DIR) + "/zelut", "run", "--pc", (kFolder / "pc").string()};
  for (const std::string& drive : drives) {
    argv.push_back("--drive");
    argv.push_back(drive);
  }
  argv.insert(argv.end(), {"--keys", script, program});
  return argv;
}

std::vector<std::string> bklarge() {
  return zelut("cbig.bin{Enter}a{Enter}{insert A: " + image(2).string() + "}c{insert A: " + image(3).string() + "}c",
               "bklarge", {"C=" + kDriveC.string(), "A=" + image(1).string()});
}

void freshImages() {
  for (int index = 1; index <= 3; ++index) fs::copy_file(kBlank, image(index), fs::copy_options::overwrite_existing);
}

bool prepared() {
  static bool ok = prepare();
  return ok;
}

bool sameFiles(const fs::path& a, const fs::path& b) { return runToEnd({"cmp", "-s", a.string(), b.string()}) == 0; }

// Times `argv`; `before` runs untimed ahead of each run, `check` after the
// last (false: the work was not done right).
void timeRuns(benchmark::State& state, const std::vector<std::string>& argv, int expectedStatus,
              const std::function<void()>& before, const std::function<bool()>& check) {
  if (!prepared()) {
    state.SkipWithError("mkfs.fat missing");
    return;
  }
  for (auto _ : state) {
    before();
    auto start = std::chrono::steady_clock::now();
    int status = runToEnd(argv);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (status != expectedStatus) state.SkipWithError("the run did not end as expected");
  }
  if (!check()) state.SkipWithError("the output is not what it should be");
}

void nothing() {}

constexpr int kRanOut = 3;  // at the next pass's first question

// The pieces on the three images, joined, are the source.
bool piecesJoin() {
  fs::path joined = kFolder / "pieces";
  fs::remove(joined);
  for (int index = 1; index <= 3; ++index) {
    fs::path piece = kFolder / "piece";
    fs::remove(piece);
    if (runToEnd({"mcopy", "-n", "-i", image(index).string(), "::BIG.BIN", piece.string()}) != 0) return false;
    std::ifstream in(piece, std::ios::binary);
    std::ofstream(joined, std::ios::binary | std::ios::app) << in.rdbuf();
  }
  return sameFiles(joined, kDriveC / "BIG.BIN");
}

void BM_Bklarge1MbOntoImages(benchmark::State& state) { timeRuns(state, bklarge(), kRanOut, freshImages, piecesJoin); }
void BM_Split1Mb(benchmark::State& state) {
  timeRuns(state,
           {"split", "-b", std::to_string(kPieceBytes), (kDriveC / "BIG.BIN").string(), (kPeer / "piece").string()}, 0,
           nothing, [] { return fs::exists(kPeer / "piecead") == false && fs::exists(kPeer / "pieceac"); });
}

// Runs after BM_Bklarge1MbOntoImages: its last series is on the images.
void BM_Rslarge1MbFromImages(benchmark::State& state) {
  timeRuns(state,
           zelut("abig.bin{Enter}djoined.bin{Enter}{insert A: " + image(2).string() +
                     "}c{insert A: " + image(3).string() + "}c{Esc}",
                 "rslarge", {"A=" + image(1).string(), "D=" + kDriveD.string()}),
           0, nothing, [] { return sameFiles(kDriveD / "JOINED.BIN", kDriveC / "BIG.BIN"); });
}
void BM_Cat1Mb(benchmark::State& state) {
  timeRuns(state, {"sh", "-c", "cat " + kPeer.string() + "/piece* > " + (kFolder / "joined").string()}, 0, nothing,
           [] { return sameFiles(kFolder / "joined", kDriveC / "BIG.BIN"); });
}

void BM_Filecm10MbHostToHost(benchmark::State& state) {
  timeRuns(state, zelut("cten.bin{Enter}d{Enter}c", "filecm", {"C=" + kDriveC.string(), "D=" + kDriveD.string()}),
           kRanOut, nothing, [] { return sameFiles(kDriveD / "TEN.BIN", kDriveC / "TEN.BIN"); });
}
void BM_Cp10Mb(benchmark::State& state) {
  timeRuns(state, {"cp", (kDriveC / "TEN.BIN").string(), (kPeer / "TEN.BIN").string()}, 0, nothing,
           [] { return sameFiles(kPeer / "TEN.BIN", kDriveC / "TEN.BIN"); });
}

void BM_Txtconv1MbHostToHost(benchmark::State& state) {
  timeRuns(state,
           zelut("cbig.bin{Enter}dconv.txt{Enter}", "txtconv", {"C=" + kDriveC.string(), "D=" + kDriveD.string()}),
           kRanOut, nothing, [] { return fs::file_size(kDriveD / "CONV.TXT") == kMegabyte; });
}
void BM_Tr1Mb(benchmark::State& state) {
  timeRuns(state,
           {"sh", "-c",
            "tr '\\000-\\006\\013\\016-\\037\\200-\\377' ' ' < " + (kDriveC / "BIG.BIN").string() + " > " +
                (kPeer / "conv.txt").string()},
           0, nothing, [] { return sameFiles(kPeer / "conv.txt", kDriveD / "CONV.TXT"); });
}

BENCHMARK(BM_Bklarge1MbOntoImages)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_Split1Mb)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_Rslarge1MbFromImages)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_Cat1Mb)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_Filecm10MbHostToHost)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_Cp10Mb)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_Txtconv1MbHostToHost)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_Tr1Mb)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

BENCHMARK_MAIN();
