#include "runtime/platform/printer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "runtime/platform/atomicfile.h"

extern char** environ;

namespace zel {
namespace fs = std::filesystem;
namespace {

constexpr uint8_t kAbsentPrinter = 0x30;
constexpr size_t kFlushBytes = 4096;

std::vector<std::string> splitOnBlanks(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream stream(text);
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

// Writes all of `data` to `fd`; false on a failure. For a pipe, EPIPE from
// a reader that is gone: its SIGPIPE is taken back here instead of ending
// the program (a file needs no such guard, nor its two system calls).
bool writeAll(int fd, const uint8_t* data, size_t size, bool pipe) {
  sigset_t pipeSignal, before;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  if (pipe) pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
  bool ok = true;
  while (size > 0) {
    ssize_t written = ::write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (pipe && errno == EPIPE) {
        timespec now{};
        sigtimedwait(&pipeSignal, nullptr, &now);
      }
      ok = false;
      break;
    }
    data += written;
    size -= size_t(written);
  }
  if (pipe) pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return ok;
}

}  // namespace

std::string lastPrinterFailure(const std::string& pcDirectory) {
  std::ifstream file(fs::path(pcDirectory) / kPrinterFailureFile);
  std::string line;
  std::getline(file, line);
  return line;
}

Printer::Printer(MachineState& machine) : machine_(machine) {}

Printer::~Printer() { endJob(); }

uint8_t Printer::status(uint8_t printer) const {
  if (printer != 0) return kAbsentPrinter;
  if (machine_.printerOffline) return kPrinterOffline;
  if (machine_.printerKind == PrinterKind::Simulated) return machine_.printerSimulatedStatus;
  return kPrinterReady;
}

bool Printer::output(uint8_t byte) {
  if (!ready()) return false;
  if (!inJob_) startJob();
  pending_.push_back(byte);
  // Pages go out as they end (and all that is pending when the program
  // waits for a key), so that the file follows the print run closely
  // without a system call for every line.
  if (byte == '\f' || pending_.size() >= kFlushBytes) flush();
  return true;
}

void Printer::startJob() {
  inJob_ = true;
  fileFd_ = ::open(machine_.printerFile, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
  if (fileFd_ < 0)
    fail(std::string("cannot open the printer file ") + machine_.printerFile + ": " + std::strerror(errno));
  if (machine_.printerKind == PrinterKind::Command) startCommand();
}

// The command's standard output and error go to /dev/null: the terminal
// belongs to the PC's screen.
void Printer::startCommand() {
  std::string setting = machine_.printerCommand;
  std::vector<std::string> words = splitOnBlanks(setting);
  if (words.empty()) return;
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
    fail("cannot start the print command \"" + setting + "\": " + std::strerror(errno));
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[0]);
  if (spawned != 0) {
    ::close(pipeFds[1]);
    fail("cannot start the print command \"" + setting + "\": " + std::strerror(spawned));
    return;
  }
  commandPid_ = pid;
  commandFd_ = pipeFds[1];
}

void Printer::flush() {
  if (pending_.empty()) return;
  if (fileFd_ >= 0 && !writeAll(fileFd_, pending_.data(), pending_.size(), false))
    fail(std::string("cannot write the printer file ") + machine_.printerFile + ": " + std::strerror(errno));
  feedCommand();
  pending_.clear();
}

void Printer::feedCommand() {
  if (commandFd_ < 0 || writeAll(commandFd_, pending_.data(), pending_.size(), true)) return;
  fail(std::string("the print command \"") + machine_.printerCommand + "\" stopped reading what was printed");
  ::close(commandFd_);
  commandFd_ = -1;
}

void Printer::stopCommand() {
  if (commandFd_ >= 0) ::close(commandFd_);
  commandFd_ = -1;
  if (commandPid_ < 0) return;
  int status = 0;
  pid_t ended = -1;
  do ended = ::waitpid(commandPid_, &status, 0);
  while (ended < 0 && errno == EINTR);
  commandPid_ = -1;
  std::string command = std::string("the print command \"") + machine_.printerCommand + "\"";
  if (ended < 0) return;
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
    fail(command + " failed (exit status " + std::to_string(WEXITSTATUS(status)) + ")");
  if (WIFSIGNALED(status)) fail(command + " was ended by signal " + std::to_string(WTERMSIG(status)));
}

void Printer::endJob() {
  if (!inJob_) return;
  flush();
  if (fileFd_ >= 0) ::close(fileFd_);
  fileFd_ = -1;
  stopCommand();
  inJob_ = false;
}

// Each failure is also kept in the PC, the last one replacing the one before.
void Printer::fail(const std::string& words) {
  std::string sentence = words + "; the printed bytes are in " + machine_.printerFile;
  if (failure_.find(sentence) != std::string::npos) return;
  failure_ += (failure_.empty() ? "" : "\n") + sentence;
  if (machine_.pcDirectory[0] == 0) return;
  std::string path = (fs::path(machine_.pcDirectory) / kPrinterFailureFile).string();
  // A PC that cannot keep the failure still reports it through failure().
  static_cast<void>(writeFileAtomically(path, sentence + "\n", {.sync = false}));
}

}  // namespace zel
