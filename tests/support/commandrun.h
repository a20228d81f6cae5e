#pragma once
// Runs a command as a child process without a terminal, standard input
// from /dev/null, and gives back its exit status and what it wrote.
#include <sys/resource.h>

#include <filesystem>
#include <string>
#include <vector>

namespace zel::test {

struct CommandCall {
  std::vector<std::string> argv;         // the program's path first
  std::filesystem::path directory;       // the current directory; empty: this one
  rlim_t fileLimitBytes = 0;             // RLIMIT_FSIZE of the child; 0: none (SIGXFSZ is ignored)
  std::vector<std::string> environment;  // NAME=VALUE set for the child
};

struct CommandOutput {
  int status = -1;  // the exit status; -1 when a signal ended it
  std::string out;
  std::string errors;
};

// Runs `call` in a new session. Its output comes through pipes, which a
// file-size limit does not touch, read as it comes so that neither fills.
CommandOutput runCommand(const CommandCall& call);

}  // namespace zel::test
