#include "tests/support/commandrun.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace zel::test {
namespace {

[[noreturn]] void becomeChild(const CommandCall& call, int out, int errors) {
  ::setsid();
  int none = ::open("/dev/null", O_RDONLY);
  ::dup2(none, STDIN_FILENO);
  ::dup2(out, STDOUT_FILENO);
  ::dup2(errors, STDERR_FILENO);
  if (!call.directory.empty() && ::chdir(call.directory.c_str()) != 0) ::_exit(126);
  for (const std::string& variable : call.environment) ::putenv(const_cast<char*>(variable.c_str()));
  if (call.fileLimitBytes) {
    rlimit limit{call.fileLimitBytes, call.fileLimitBytes};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::signal(SIGXFSZ, SIG_IGN);  // an ignored signal stays ignored across exec
  }
  std::vector<char*> argv;
  for (const std::string& word : call.argv) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  ::execv(argv[0], argv.data());
  ::_exit(127);
}

// Reads both pipes to their ends, whichever has something.
void drainBoth(int out, int errors, CommandOutput& result) {
  pollfd ends[2] = {{out, POLLIN, 0}, {errors, POLLIN, 0}};
  std::string* texts[2] = {&result.out, &result.errors};
  char buffer[4096];
  for (int open = 2; open > 0;) {
    if (::poll(ends, 2, -1) < 0) continue;
    for (int index = 0; index < 2; ++index) {
      if (ends[index].fd < 0 || ends[index].revents == 0) continue;
      ssize_t count = ::read(ends[index].fd, buffer, sizeof buffer);
      if (count > 0) {
        texts[index]->append(buffer, size_t(count));
        continue;
      }
      ::close(ends[index].fd);
      ends[index].fd = -1;
      --open;
    }
  }
}

}  // namespace

CommandOutput runCommand(const CommandCall& call) {
  int out[2], errors[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return {};
  if (::pipe2(errors, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return {};
  }
  pid_t child = ::fork();
  if (child == 0) becomeChild(call, out[1], errors[1]);
  ::close(out[1]);
  ::close(errors[1]);
  CommandOutput result;
  drainBoth(out[0], errors[0], result);
  int status = 0;
  ::waitpid(child, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace zel::test
