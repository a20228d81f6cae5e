// Printing through the PC's printer file, whole process (`zelut run` until
// the program ends): lpany printing every block of a 64 KB file against
// `xxd` of the same file, and lptext printing a 64 000-byte text against
// `pr` of it; all timed from spawn to exit.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/processes.h"

namespace {

using zel::bench::runToEnd;

namespace fs = std::filesystem;

constexpr int kAnyFileBytes = 65536;
constexpr int kDumpBlockBytes = 224;
const fs::path kFolder = fs::temp_directory_path() / "zelut-fileprint-bench";
const fs::path kDrive = kFolder / "c";
const fs::path kPc = kFolder / "pc";

// ANY.BIN: 64 KB of random bytes; TEXT.TXT: 64 000 bytes in lines of 62
// characters and CR LF, with a tab and a form feed now and then.
bool makeFiles() {
  fs::remove_all(kFolder);
  fs::create_directories(kDrive);
  std::mt19937 random(1);
  std::ofstream any(kDrive / "ANY.BIN", std::ios::binary);
  for (int n = 0; n < kAnyFileBytes; ++n) any.put(static_cast<char>(random() & 0xFF));
  std::string text;
  while (text.size() < 64000) {
    std::string line(62, ' ');
    for (char& character : line) character = static_cast<char>('a' + random() % 26);
    if (random() % 8 == 0) line[10] = '\t';
    if (random() % 60 == 0) line[0] = '\x0C';
    text += line + "\r\n";
  }
  text.resize(64000);
  std::ofstream(kDrive / "TEXT.TXT", std::ios::binary) << text;
  return any.good();
}

void timeRuns(benchmark::State& state, const std::vector<std::string>& argv, int expectedStatus) {
  static bool made = makeFiles();
  if (!made) {
    state.SkipWithError("cannot make the files");
    return;
  }
  for (auto _ : state) {
    fs::remove(kPc / "lpt1.prn");
    fs::remove(kFolder / "xxd.out");
    auto start = std::chrono::steady_clock::now();
    int status = runToEnd(argv);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (status != expectedStatus) state.SkipWithError("the run did not end as expected");
  }
}

std::vector<std::string> zelut(const std::string& keys, const std::string& program) {
  return {std::string(ZELUT_BIN_DIR) + "/zelut",
          "run",
          "--pc",
          kPc.string(),
          "--drive",
          "C=" + kDrive.string(),
          "--keys",
          keys,
          program};
}

// Print mode, every block printed ('p') and passed (Enter); Esc at the end.
std::string everyBlockPrinted() {
  std::string keys = "cany.bin{Enter}p";
  for (int block = 0; block < (kAnyFileBytes + kDumpBlockBytes - 1) / kDumpBlockBytes; ++block) keys += "p{Enter}";
  return keys + "{Esc}";
}

void BM_LpanyPrints64K(benchmark::State& state) { timeRuns(state, zelut(everyBlockPrinted(), "lpany"), 0); }
void BM_Xxd64K(benchmark::State& state) {
  timeRuns(state, {"xxd", (kDrive / "ANY.BIN").string(), (kFolder / "xxd.out").string()}, 0);
}
void BM_LptextPrints64000(benchmark::State& state) { timeRuns(state, zelut("ctext.txt{Enter}p{Esc}", "lptext"), 0); }
void BM_Pr64000(benchmark::State& state) { timeRuns(state, {"pr", (kDrive / "TEXT.TXT").string()}, 0); }

BENCHMARK(BM_LpanyPrints64K)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_Xxd64K)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_LptextPrints64000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_Pr64000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

BENCHMARK_MAIN();
