// Time from Enter on a menu entry to the child's first complete frame: the
// launcher runs on a pseudo-terminal whose master side answers the device
// attributes query as a terminal does; the clock starts when "10" Enter is
// written at the entry prompt and stops when keyval's frame has arrived.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/processes.h"

namespace {

using zel::bench::readUntil;
using zel::bench::send;

void BM_EnterToChildFrame(benchmark::State& state) {
  std::string program = std::string(ZELUT_BIN_DIR) + "/utilmenu";
  std::string pc = (std::filesystem::temp_directory_path() / "zelut-menu-bench").string();
  setenv("ZELUT_PC", pc.c_str(), 1);
  setenv("TERM", "xterm-256color", 1);
  for (auto _ : state) {
    winsize size{25, 80, 0, 0};
    int master = -1;
    pid_t child = forkpty(&master, nullptr, nullptr, &size);
    if (child == 0) {
      execl(program.c_str(), "utilmenu", static_cast<char*>(nullptr));
      _exit(127);
    }
    bool ready = readUntil(master, "utilities") && send(master, "\r") && readUntil(master, "===>");
    auto start = std::chrono::steady_clock::now();
    bool framed = ready && send(master, "10\r") && readUntil(master, "always");
    auto elapsed = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(master);
    if (!framed) state.SkipWithError("keyval showed no frame after the menu entry");
  }
}
BENCHMARK(BM_EnterToChildFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

BENCHMARK_MAIN();
