#pragma once
// What the benchmarks that time whole processes share: running a command
// to its end, and talking to a program on a pseudo-terminal.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace zel::bench {

// Runs `argv` to its end, its standard input from `input` (empty: the
// caller's) and its output to `output`, its errors to /dev/null; the exit
// status, -1 when it could not start or was killed.
inline int runWithFiles(std::vector<std::string> argv, const std::string& input, const std::string& output) {
  std::vector<char*> pointers;
  for (std::string& argument : argv) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!input.empty()) posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  int started = posix_spawnp(&child, pointers[0], &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return -1;
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs `argv` to its end, its output to /dev/null; the exit status, -1 when
// it could not start or was killed.
inline int runToEnd(std::vector<std::string> argv) { return runWithFiles(std::move(argv), "", "/dev/null"); }

// Reads the pseudo-terminal's master side until `text` arrives, answering
// the device attributes query as a terminal does; false after three seconds
// without it. Blanks arrive as cursor moves, so `text` holds none.
inline bool readUntil(int master, const std::string& text) {
  std::string seen;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (std::chrono::steady_clock::now() < deadline) {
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
  return false;
}

// Types `keys` on the terminal.
inline bool send(int master, const char* keys) {
  return write(master, keys, std::char_traits<char>::length(keys)) >= 0;
}

}  // namespace zel::bench
