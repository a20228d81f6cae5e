// A whole 360 KB diskette copy, whole process: `zelut run ... dskcopy`
// from a filled image to another against `dd` copying the same image in
// cylinder-sized blocks, both timed from spawn to exit; dskcomp of the two
// copies for comparison; and dskcopy from an ImageDisk file onto another
// (goal: within 1.5 times the copy of raw images).
#include <benchmark/benchmark.h>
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

using zel::bench::runToEnd;

namespace fs = std::filesystem;

const fs::path kFolder = fs::temp_directory_path() / "zelut-copy-bench";
const fs::path kSource = kFolder / "source.img";

// A 360 KB FAT image with a 300 000-byte file over most of its data area.
bool makeSource() {
  fs::create_directories(kFolder);
  fs::remove(kSource);
  fs::path data = kFolder / "big.bin";
  std::ofstream file(data, std::ios::binary);
  unsigned seed = 7;
  for (int index = 0; index < 300'000; ++index) file.put(static_cast<char>((seed = seed * 1103515245u + 12345u) >> 16));
  file.close();
  std::string command = "mkfs.fat -C " + kSource.string() + " 360 >/dev/null && MTOOLS_SKIP_CHECK=1 mcopy -i " +
                        kSource.string() + " " + data.string() + " ::BIG.BIN";
  return std::system(command.c_str()) == 0;
}

// `zelut disk convert FROM TO`; with `into`, TO is `to`, else the file
// made goes over FROM.
bool convert(const fs::path& from, const fs::path& to, bool into) {
  std::string command = std::string(ZELUT_BIN_DIR) + "/zelut disk convert " + from.string() + " " + to.string();
  if (!into) command += " && mv " + to.string() + " " + from.string();
  return std::system(command.c_str()) == 0;
}

// Times `argv` per iteration; a fresh blank output image before each run
// (an ImageDisk file for an output named .imd).
void timeRuns(benchmark::State& state, const std::vector<std::string>& argv, const fs::path& output,
              bool sourceMade = false) {
  if (!sourceMade && !makeSource()) {
    state.SkipWithError("mkfs.fat or mcopy missing");
    return;
  }
  for (auto _ : state) {
    std::ofstream(output, std::ios::binary | std::ios::trunc).close();
    fs::resize_file(output, 368'640);
    if (output.extension() == ".imd" && !convert(output, output.string() + ".blank.imd", false)) {
      state.SkipWithError("cannot make a blank ImageDisk diskette");
      return;
    }
    auto start = std::chrono::steady_clock::now();
    int status = runToEnd(argv);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (status != 0) state.SkipWithError("the copy did not end cleanly");
  }
  fs::path written = output;
  if (output.extension() == ".imd") {
    written = output.string() + ".raw";
    if (!convert(output, written, true)) state.SkipWithError("the copy is no ImageDisk file zelut reads");
  }
  std::ifstream a(kSource, std::ios::binary), b(written, std::ios::binary);
  if (std::string(std::istreambuf_iterator<char>(a), {}) != std::string(std::istreambuf_iterator<char>(b), {}))
    state.SkipWithError("the copy differs from the source");
}

std::vector<std::string> zelutRun(const fs::path& output, const char* keys, const char* program,
                                  const fs::path& source = kSource) {
  return {std::string(ZELUT_BIN_DIR) + "/zelut",
          "run",
          "--pc",
          (kFolder / "pc").string(),
          "--drive",
          "A=" + source.string(),
          "--drive",
          "B=" + output.string(),
          "--keys",
          keys,
          program};
}

void BM_DskcopyWholeDiskette(benchmark::State& state) {
  fs::path output = kFolder / "dskcopy.img";
  timeRuns(state, zelutRun(output, "ab{Enter}n", "dskcopy"), output);
}

void BM_DskcopyWholeImageDiskFile(benchmark::State& state) {
  fs::path source = kFolder / "source.imd", output = kFolder / "dskcopy.imd";
  if (!makeSource() || !convert(kSource, source, true)) {
    state.SkipWithError("cannot make the source ImageDisk file");
    return;
  }
  timeRuns(state, zelutRun(output, "ab{Enter}n", "dskcopy", source), output, true);
}

void BM_DdWholeImage(benchmark::State& state) {
  fs::path output = kFolder / "dd.img";
  timeRuns(state, {"dd", "if=" + kSource.string(), "of=" + output.string(), "bs=9216", "conv=notrunc", "status=none"},
           output);
}

// dskcomp reads both diskettes; its output image is the source copied first.
void BM_DskcompIdenticalDiskettes(benchmark::State& state) {
  if (!makeSource()) {
    state.SkipWithError("mkfs.fat or mcopy missing");
    return;
  }
  fs::path copy = kFolder / "compare.img";
  fs::copy_file(kSource, copy, fs::copy_options::overwrite_existing);
  std::vector<std::string> argv = zelutRun(copy, "{Enter}n", "dskcomp");
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    int status = runToEnd(argv);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (status != 0) state.SkipWithError("the compare did not end cleanly");
  }
}

BENCHMARK(BM_DskcopyWholeDiskette)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_DskcopyWholeImageDiskFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_DdWholeImage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_DskcompIdenticalDiskettes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace

BENCHMARK_MAIN();
