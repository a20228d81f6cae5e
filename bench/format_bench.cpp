// A standard 360 KB format, whole process: `zelut run ... fmt360` on a new
// image against `mformat -C -f 360` making the same image, both timed from
// spawn to exit; and fmt360 on a new ImageDisk file (goal: within 1.5 times
// its time on a new raw image).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/processes.h"

namespace {

using zel::bench::runToEnd;

namespace fs = std::filesystem;

const fs::path kFolder = fs::temp_directory_path() / "zelut-format-bench";

enum class Before { Keep, NewDiskette, NoFile };

// Times `argv` per iteration; before each, the image of the last run kept,
// a new diskette put in its place (an empty file, as `zelut disk new` makes
// it), or no file at all.
void timeRuns(benchmark::State& state, const std::vector<std::string>& argv, const fs::path& image, Before before) {
  fs::create_directories(kFolder);
  if (before == Before::Keep) {
    std::ofstream(image, std::ios::binary | std::ios::trunc).close();
    runToEnd(argv);
  }
  for (auto _ : state) {
    if (before != Before::Keep) {
      fs::remove(image);
      fs::remove(image.string() + ".tracks");
    }
    if (before == Before::NewDiskette) std::ofstream(image, std::ios::binary).close();
    auto start = std::chrono::steady_clock::now();
    int status = runToEnd(argv);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (status != 0) state.SkipWithError("the format did not end cleanly");
  }
  bool imageDisk = image.extension() == ".imd";
  if (!imageDisk && fs::file_size(image) != 368'640) state.SkipWithError("the image is not 360 KB");
  if (imageDisk && fs::file_size(image) < 4'000) state.SkipWithError("the ImageDisk file holds no formatted diskette");
}

std::vector<std::string> fmt360(const fs::path& image) {
  return {std::string(ZELUT_BIN_DIR) + "/zelut",
          "run",
          "--pc",
          (kFolder / "pc").string(),
          "--drive",
          "A=" + image.string(),
          "--keys",
          "as{Esc}",
          "fmt360"};
}

void BM_Fmt360NewDiskette(benchmark::State& state) {
  fs::path image = kFolder / "fmt360.img";
  timeRuns(state, fmt360(image), image, Before::NewDiskette);
}

void BM_Fmt360OverAFormattedDiskette(benchmark::State& state) {
  fs::path image = kFolder / "again.img";
  timeRuns(state, fmt360(image), image, Before::Keep);
}

void BM_Fmt360NewImageDiskFile(benchmark::State& state) {
  fs::path image = kFolder / "fmt360.imd";
  timeRuns(state, fmt360(image), image, Before::NewDiskette);
}

void BM_MformatNewImage(benchmark::State& state) {
  fs::path image = kFolder / "mformat.img";
  timeRuns(state, {"mformat", "-C", "-f", "360", "-i", image.string(), "::"}, image, Before::NoFile);
}

BENCHMARK(BM_Fmt360NewDiskette)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_Fmt360OverAFormattedDiskette)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_Fmt360NewImageDiskFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_MformatNewImage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace

BENCHMARK_MAIN();
