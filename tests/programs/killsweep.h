#pragma once
// A program run headless on drive A and killed at every write it makes: run
// k gets ZELUT_KILL_AFTER_WRITES=k (the test hook of the FAT driver, see
// runtime/platform/volume/fat/blockdevice.h) and a fresh copy of the image, a
// few runs at a time, until a run is not killed because the program made
// fewer writes. Every killed run's image is judged as a kill may leave it
// (tests/support/killpoints.h). An ImageDisk image is judged as the raw
// image that the tests' own reader makes of it, once it found it valid.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/imdjudge.h"
#include "tests/support/killpoints.h"
#include "tests/support/testpc.h"

namespace zel::test {

struct KillSweep {
  int killed = 0;                  // runs killed by the hook
  std::string failures;            // what the judged images showed, by kill point
  std::filesystem::path finished;  // the image of the first run that was not killed (raw)
  int finishedStatus = -1;         // its exit status
};

// What a test asks of each killed run's image besides a sound file system:
// empty when the image is as it should be, else what is wrong.
using ImageJudge = std::function<std::string(const std::filesystem::path& image)>;

// Kills `program` run with the key script `script` on copies of `image`
// before its 1st, 2nd, ... write, up to `limit` runs. `options` go to
// `zelut run` before the key script (e.g. "--drive", "C=DIR").
inline KillSweep sweepKills(const std::string& program, const std::string& script, const std::filesystem::path& image,
                            const TempDir& work, bool labelsMayDiffer = false, int limit = 2000,
                            const ImageJudge& judge = {}, const std::vector<std::string>& options = {}) {
  namespace fs = std::filesystem;
  constexpr int kParallel = 8;
  const std::string zelut = std::string(ZELUT_BIN_DIR) + "/zelut";
  auto file = [&](const char* kind, int n, const char* extension) {
    return work.path() / (kind + std::to_string(n) + extension);
  };
  // Run n: a worker process runs zelut, waits for it and judges the image,
  // leaving its verdict in a file: "killed" and the problems, or "finished".
  auto startRun = [&](int n) {
    fs::copy_file(image, file("kill", n, ".img"), fs::copy_options::overwrite_existing);
    fs::create_directories(file("pc", n, ""));
    pid_t worker = ::fork();
    if (worker != 0) return worker;
    std::string drive = "A=" + file("kill", n, ".img").string(), count = std::to_string(n);
    std::string pc = file("pc", n, "").string();
    pid_t child = ::fork();
    if (child == 0) {
      ::setsid();  // no controlling terminal, as in CI
      int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, STDIN_FILENO);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
      ::setenv("ZELUT_KILL_AFTER_WRITES", count.c_str(), 1);
      std::vector<std::string> arguments = {"zelut",   "run", "--pc", pc, "--clock", "2001-02-03 04:05:06",
                                            "--drive", drive};
      arguments.insert(arguments.end(), options.begin(), options.end());
      arguments.insert(arguments.end(), {"--keys", script, program});
      std::vector<char*> argv;
      for (std::string& argument : arguments) argv.push_back(argument.data());
      argv.push_back(nullptr);
      ::execv(zelut.c_str(), argv.data());
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    try {
      std::string verdict;
      fs::path judged = file("kill", n, ".img");
      std::string invalid;
      if (isImageDiskFile(judged)) {
        judged = file("kill", n, ".raw");
        invalid = imdToRaw(file("kill", n, ".img"), judged);
      }
      if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) {
        verdict = "killed\n" + invalid;
        if (invalid.empty()) verdict += killpoints::judgeImage(judged, labelsMayDiffer);
        if (invalid.empty() && judge) verdict += judge(judged);
      } else {
        verdict = "finished " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + "\n";
      }
      std::ofstream(file("verdict", n, ".txt")) << verdict;
    } catch (...) {
    }
    ::_exit(0);  // no verdict: the run counts as finished with status -1
  };
  KillSweep sweep;
  for (int batch = 1; batch <= limit && sweep.finished.empty(); batch += kParallel) {
    std::vector<pid_t> workers;
    int last = std::min(batch + kParallel - 1, limit);
    for (int n = batch; n <= last; ++n) workers.push_back(startRun(n));
    for (pid_t worker : workers) ::waitpid(worker, nullptr, 0);
    for (int n = batch; n <= last; ++n) {
      std::string verdict = killpoints::readAll(file("verdict", n, ".txt"));
      if (verdict.rfind("killed\n", 0) == 0) {
        ++sweep.killed;
        if (verdict.size() > 7)
          sweep.failures += "killed before write " + std::to_string(n) + ":\n" + verdict.substr(7);
        fs::remove(file("kill", n, ".img"));
        fs::remove(file("kill", n, ".raw"));
      } else if (sweep.finished.empty()) {
        sweep.finished = fs::exists(file("kill", n, ".raw")) ? file("kill", n, ".raw") : file("kill", n, ".img");
        sweep.finishedStatus = verdict.rfind("finished ", 0) == 0 ? std::atoi(verdict.c_str() + 9) : -1;
      }
      fs::remove_all(file("pc", n, ""));
    }
  }
  return sweep;
}

// The kinds of diskette file the sweeps run on.
enum class DisketteKind { Raw, ImageDisk };
inline const char* kindName(DisketteKind kind) {
  return kind == DisketteKind::Raw ? "a raw image" : "an ImageDisk file";
}

// The raw image `image` as a diskette of `kind`: itself, or an ImageDisk
// file made of it in `work`.
inline std::filesystem::path diskette(const std::filesystem::path& image, DisketteKind kind, const TempDir& work) {
  if (kind == DisketteKind::Raw) return image;
  std::filesystem::path imd = work.path() / "fixture.imd";
  CommandOutput made = convertDiskette(image, imd);
  if (made.status != 0) throw std::runtime_error("cannot make " + imd.string() + ": " + made.errors);
  return imd;
}

}  // namespace zel::test
