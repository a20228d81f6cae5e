// Time from process start to keyval's first complete frame on a terminal:
// keyval runs on a pseudo-terminal whose master side answers the device
// attributes query as a terminal does, and the clock stops when the frame's
// last text has arrived.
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

namespace {

// keyval first waits for the key to show, after the line at row 10.
constexpr const char* kLastText = "always 00 *";

// Reads the child's output until the frame's last text, answering queries.
bool waitForFrame(int master) {
  std::string seen;
  for (;;) {
    pollfd ready{master, POLLIN, 0};
    if (poll(&ready, 1, 2000) <= 0) return false;
    char buffer[8192];
    ssize_t count = read(master, buffer, sizeof buffer);
    if (count <= 0) return false;
    seen.append(buffer, static_cast<size_t>(count));
    if (seen.find("\x1b[c") != std::string::npos) {
      const char answer[] = "\x1b[?62;22c";
      if (write(master, answer, sizeof answer - 1) < 0) return false;
      seen.replace(seen.find("\x1b[c"), 3, "");
    }
    if (seen.find(kLastText) != std::string::npos) return true;
  }
}

void BM_StartToFirstFrame(benchmark::State& state) {
  std::string program = std::string(ZELUT_BIN_DIR) + "/keyval";
  std::string pc = (std::filesystem::temp_directory_path() / "zelut-startup-bench").string();
  setenv("ZELUT_PC", pc.c_str(), 1);
  setenv("TERM", "xterm-256color", 1);
  for (auto _ : state) {
    winsize size{25, 80, 0, 0};
    int master = -1;
    auto start = std::chrono::steady_clock::now();
    pid_t child = forkpty(&master, nullptr, nullptr, &size);
    if (child == 0) {
      execl(program.c_str(), "keyval", static_cast<char*>(nullptr));
      _exit(127);
    }
    bool framed = waitForFrame(master);
    auto elapsed = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    close(master);
    if (!framed) state.SkipWithError("keyval showed no frame");
  }
}
BENCHMARK(BM_StartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

BENCHMARK_MAIN();
