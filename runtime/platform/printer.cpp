#include "runtime/platform/printer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "runtime/platform/atomicfile.h"
#include "runtime/platform/clock.h"
#include "runtime/platform/session/defaultpc.h"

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

// LPT1's helper for print queues and PDF pages, beside the programs.
std::string helperPath() { return programDirectory() + "/zelut-lpt"; }

}  // namespace

std::string lastPrinterFailure(const std::string& pcDirectory) {
  std::ifstream file(fs::path(pcDirectory) / kPrinterFailureFile);
  std::string line;
  std::getline(file, line);
  return line;
}

Printer::Printer(MachineState& machine) : machine_(machine) {}

Printer::~Printer() { finishJob(); }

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
  showFailures();
  return true;
}

void Printer::startJob() {
  inJob_ = true;
  fileFd_ = ::open(machine_.printerFile, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
  if (fileFd_ < 0)
    fail(std::string("cannot open the printer file ") + machine_.printerFile + ": " + std::strerror(errno));
  if (machine_.printerKind == PrinterKind::Command) startCommand(splitOnBlanks(machine_.printerCommand), false);
  if (machine_.printerKind == PrinterKind::Queue)
    startCommand({helperPath(), "--queue", machine_.printerQueue, "--title", "LPT1"}, true);
  if (machine_.printerKind == PrinterKind::Pdf) startPdf();
}

// The PDF of this run: a new file in the PDF folder, named by the DOS
// clock, never one that is there already.
void Printer::startPdf() {
  std::error_code error;
  fs::create_directories(machine_.printerPdfFolder, error);
  if (error) {
    fail(std::string("cannot make the PDF folder ") + machine_.printerPdfFolder + ": " + error.message());
    return;
  }
  DosDateTime now = dosNow(machine_);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "lpt1-%04u%02u%02u-%02u%02u%02u", unsigned(now.year), unsigned(now.month),
                unsigned(now.day), unsigned(now.hour), unsigned(now.minute), unsigned(now.second));
  fs::path pdf;
  for (int number = 1; number < 10000; ++number) {
    pdf = fs::path(machine_.printerPdfFolder) / (stamp + (number > 1 ? "-" + std::to_string(number) : "") + ".pdf");
    if (!fs::exists(pdf, error)) break;
  }
  startCommand(
      {helperPath(), "--pdf", pdf.string(), "--paper", machine_.printerPaper == PaperSize::Letter ? "letter" : "A4",
       "--columns", std::to_string(int(machine_.printerColumns) == 132 ? 132 : 80)},
      true);
}

// The command's standard output and error go to /dev/null: the terminal
// belongs to the PC's screen. With `statusChannel` it is LPT1's helper,
// which says on descriptor 3 whether it can take the run ("ready") and,
// at the end, what went wrong.
void Printer::startCommand(std::vector<std::string> words, bool statusChannel) {
  if (words.empty()) return;
  if (statusChannel) words.insert(words.begin() + 1, {"--status-fd", "3"});
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  int pipeFds[2], statusFds[2] = {-1, -1};
  if (::pipe2(pipeFds, O_CLOEXEC) != 0 || (statusChannel && ::pipe2(statusFds, O_CLOEXEC) != 0)) {
    fail("cannot start " + describeTarget() + ": " + std::strerror(errno));
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (statusChannel) posix_spawn_file_actions_adddup2(&actions, statusFds[1], 3);
  pid_t pid = -1;
  int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[0]);
  if (statusChannel) ::close(statusFds[1]);
  if (spawned != 0) {
    ::close(pipeFds[1]);
    if (statusChannel) ::close(statusFds[0]);
    std::string what = statusChannel ? words[0] + " for " + describeTarget() : describeTarget();
    fail("cannot start " + what + ": " + std::strerror(spawned));
    return;
  }
  commandPid_ = pid;
  commandFd_ = pipeFds[1];
  statusFd_ = statusFds[0];
  if (statusChannel) awaitReady();
}

// The helper's first word: "ready", or why it cannot take the run (the
// run then goes only to the printer file).
void Printer::awaitReady() {
  std::string first = readStatusLine();
  if (first == "ready") return;
  stopCommand(first.empty() ? std::vector<std::string>{} : std::vector<std::string>{first});
}

// One line from the helper; empty at its end.
std::string Printer::readStatusLine() {
  std::string line;
  char character = 0;
  while (statusFd_ >= 0) {
    ssize_t got = ::read(statusFd_, &character, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || character == '\n') break;
    line += character;
  }
  return line;
}

std::string Printer::describeTarget() const {
  if (machine_.printerKind == PrinterKind::Queue)
    return machine_.printerQueue[0] ? std::string("the print queue \"") + machine_.printerQueue + "\""
                                    : std::string("the system's default print queue");
  if (machine_.printerKind == PrinterKind::Pdf) return "the PDF printer";
  return std::string("the print command \"") + machine_.printerCommand + "\"";
}

void Printer::flush() {
  if (pending_.empty()) return;
  if (fileFd_ >= 0 && !writeAll(fileFd_, pending_.data(), pending_.size(), false))
    fail(std::string("cannot write the printer file ") + machine_.printerFile + ": " + std::strerror(errno));
  feedCommand();
  pending_.clear();
}

// A command that stops reading is told of by its exit at the end of the
// job: its own failure, or that it left bytes unread.
void Printer::feedCommand() {
  if (commandFd_ < 0 || writeAll(commandFd_, pending_.data(), pending_.size(), true)) return;
  commandStoppedReading_ = true;
  ::close(commandFd_);
  commandFd_ = -1;
}

// The helper's words at its end come first: they say why better than its
// exit status.
void Printer::stopCommand(std::vector<std::string> said) {
  if (commandFd_ >= 0) ::close(commandFd_);
  commandFd_ = -1;
  for (std::string line; !(line = readStatusLine()).empty();) said.push_back(line);
  if (statusFd_ >= 0) ::close(statusFd_);
  statusFd_ = -1;
  if (commandPid_ < 0) return;
  int status = 0;
  pid_t ended = -1;
  do ended = ::waitpid(commandPid_, &status, 0);
  while (ended < 0 && errno == EINTR);
  commandPid_ = -1;
  bool stoppedReading = commandStoppedReading_;
  commandStoppedReading_ = false;
  for (const std::string& words : said) fail(words);
  if (ended < 0 || !said.empty()) return;
  std::string target = describeTarget();
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
    fail(target + " failed (exit status " + std::to_string(WEXITSTATUS(status)) + ")");
  else if (WIFSIGNALED(status))
    fail(target + " was ended by signal " + std::to_string(WTERMSIG(status)));
  else if (stoppedReading)
    fail(target + " stopped reading what was printed");
}

void Printer::endJob() {
  finishJob();
  showFailures();
}

void Printer::finishJob() {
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
  unshown_.push_back(sentence);
  if (machine_.pcDirectory[0] == 0) return;
  std::string path = (fs::path(machine_.pcDirectory) / kPrinterFailureFile).string();
  // A PC that cannot keep the failure still reports it through failure().
  static_cast<void>(writeFileAtomically(path, sentence + "\n", {.sync = false}));
}

// The failures found since the last notice, in one; the list is emptied first, so that a notice that
// throws leaves nothing to show twice.
void Printer::showFailures() {
  std::vector<std::string> shown;
  shown.swap(unshown_);
  if (!notice_ || shown.empty()) return;
  std::string words;
  for (const std::string& sentence : shown) words += (words.empty() ? "" : "\n") + sentence;
  notice_(words);
}

}  // namespace zel
