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

namespace {

// Reads until `text` arrives, answering the device attributes query.
bool readUntil(int master, const std::string& text) {
  std::string seen;
  for (;;) {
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
}

bool send(int master, const char* keys) { return write(master, keys, std::char_traits<char>::length(keys)) >= 0; }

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
