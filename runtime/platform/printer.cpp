#include "runtime/platform/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "runtime/platform/hostio/atomicfile.h"
#include "runtime/platform/machine/clock.h"
#include "runtime/platform/session/defaultpc.h"

extern char** environ;

namespace zel {
namespace fs = std::filesystem;
namespace {

constexpr uint8_t kAbsentPrinter = 0x30;
constexpr size_t kFlushBytes = 4096;
constexpr size_t kMostUnfed = 256 * 1024;  // bytes held for a command that has not taken them yet
constexpr int kHelperWaits = 4;            // the helper's service waits that one wait of the PC covers
constexpr int kHelperGraceMs = 5000;       // for its start (fonts, libraries)
constexpr int kEndGraceMs = 1000;          // for a command ended with SIGTERM, before SIGKILL

std::vector<std::string> splitOnBlanks(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream stream(text);
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

int64_t nowMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1'000'000;
}

void pauseMs(int64_t ms) {
  timespec pause{time_t(ms / 1000), long(ms % 1000) * 1'000'000};
  while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

// One non-blocking write to a pipe: EPIPE from a reader that is gone is a
// failure here, its SIGPIPE taken back instead of ending the program.
ssize_t writeToPipe(int fd, const char* data, size_t size) {
  sigset_t pipeSignal, before;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
  ssize_t written = ::write(fd, data, size);
  int error = errno;
  if (written < 0 && error == EPIPE) {
    timespec now{};
    sigtimedwait(&pipeSignal, nullptr, &now);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  errno = error;
  return written;
}

std::string seconds(int ms) {
  char text[16];
  std::snprintf(text, sizeof text, "%g", ms / 1000.0);
  return text;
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

Printer::~Printer() { endJobQuietly(); }

uint8_t Printer::status(uint8_t printer) const {
  if (printer != 0) return kAbsentPrinter;
  if (machine_.printerOffline) return kPrinterOffline;
  if (machine_.printerKind == PrinterKind::Simulated) return machine_.printerSimulatedStatus;
  return kPrinterReady;
}

bool Printer::output(uint8_t byte) { return output(std::span<const uint8_t>(&byte, 1)); }

// Pages go out as they end (and all that is pending when the program waits
// for a key), so that the file follows the print run closely without a
// system call for every line.
bool Printer::output(std::span<const uint8_t> bytes) {
  if (!ready()) return false;
  if (bytes.empty()) return true;
  if (!inJob_) startJob();
  while (!bytes.empty()) {
    size_t take = std::min(bytes.size(), kFlushBytes - pending_.size());  // pending_ is below kFlushBytes
    const void* pageEnd = std::memchr(bytes.data(), '\f', take);
    bool ends = pageEnd != nullptr;
    if (ends) take = size_t(static_cast<const uint8_t*>(pageEnd) - bytes.data()) + 1;
    pending_.insert(pending_.end(), bytes.data(), bytes.data() + take);
    bytes = bytes.subspan(take);
    if (ends || pending_.size() >= kFlushBytes) flush();
  }
  showFailures();
  return true;
}

void Printer::startJob() {
  inJob_ = true;
  int error = file_.open(machine_.printerFile);
  fileKeeps_ = error == 0;
  if (error != 0)
    fail(std::string("cannot open the printer file ") + machine_.printerFile + ": " + std::strerror(error));
  if (machine_.printerKind == PrinterKind::Command) startCommand(splitOnBlanks(machine_.printerCommand), false);
  if (machine_.printerKind == PrinterKind::Queue)
    startCommand({helperPath(), "--queue", machine_.printerQueue, "--title", "LPT1", "--deadline-ms",
                  std::to_string(machine_.printerDeadlineMs)},
                 true);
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
    if (!fs::exists(fs::symlink_status(pdf, error))) break;
  }
  startCommand({helperPath(), "--pdf", pdf.string(), "--new", "--paper",
                machine_.printerPaper == PaperSize::Letter ? "letter" : "A4", "--columns",
                std::to_string(int(machine_.printerColumns) == 132 ? 132 : 80)},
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
  ::fcntl(commandFd_, F_SETFL, ::fcntl(commandFd_, F_GETFL) | O_NONBLOCK);
  statusFd_ = statusFds[0];
  statusRead_.clear();
  commandStoppedReading_ = false;
  if (statusChannel) awaitReady();
}

// The helper's first word: "ready", or why it cannot take the run (the
// run then goes only to the printer file). A helper that says nothing in
// time is ended.
void Printer::awaitReady() {
  std::optional<std::string> first = readStatusLine(helperDeadlineMs());
  if (first == "ready") return;
  if (!first) {
    dropCommand("LPT1's helper for " + describeTarget() + " does not answer (waited " + seconds(helperDeadlineMs()) +
                " s)");
    return;
  }
  stopCommand(first->empty() ? std::vector<std::string>{} : std::vector<std::string>{*first});
}

// One line from the helper within `deadlineMs`; empty at its end, nullopt
// when nothing whole came in time.
std::optional<std::string> Printer::readStatusLine(int deadlineMs) {
  int64_t deadline = nowMs() + deadlineMs;
  while (statusFd_ >= 0) {
    if (size_t end = statusRead_.find('\n'); end != std::string::npos) {
      std::string line = statusRead_.substr(0, end);
      statusRead_.erase(0, end + 1);
      return line;
    }
    pollfd readable{statusFd_, POLLIN, 0};
    int64_t left = deadline - nowMs();
    if (left <= 0) return std::nullopt;
    if (::poll(&readable, 1, int(left)) <= 0) continue;
    char block[512];
    ssize_t got = ::read(statusFd_, block, sizeof block);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) break;
    statusRead_.append(block, size_t(got));
  }
  std::string rest;
  rest.swap(statusRead_);
  return rest;
}

std::string Printer::describeTarget() const {
  if (machine_.printerKind == PrinterKind::Queue)
    return machine_.printerQueue[0] ? std::string("the print queue \"") + machine_.printerQueue + "\""
                                    : std::string("the system's default print queue");
  if (machine_.printerKind == PrinterKind::Pdf) return "the PDF printer";
  return std::string("the print command \"") + machine_.printerCommand + "\"";
}

// The helper waits for the service step by step, each within the deadline.
int Printer::helperDeadlineMs() const { return int(machine_.printerDeadlineMs) * kHelperWaits + kHelperGraceMs; }

void Printer::flush() {
  if (pending_.empty()) return;
  if (file_.isOpen()) {
    if (int error = file_.append(pending_, int(machine_.printerDeadlineMs))) {
      fileKeeps_ = false;
      static_cast<void>(file_.close());  // it failed already; that is what is told
      std::string reason = error == ETIMEDOUT ? "it took nothing for " + seconds(int(machine_.printerDeadlineMs)) + " s"
                                              : std::strerror(error);
      fail(std::string("cannot write the printer file ") + machine_.printerFile + ": " + reason);
    }
  }
  if (commandFd_ >= 0) unfed_.append(pending_.begin(), pending_.end());
  pending_.clear();
  feedCommand(false);
}

// Gives the command what it takes now; with `all` (or while more is held
// than kMostUnfed) waits for it to take everything (or the bound), each
// wait within the deadline. A command that stops reading is told of by its
// exit at the end of the job: its own failure, or that it left bytes unread.
void Printer::feedCommand(bool all) {
  int64_t deadline = nowMs() + machine_.printerDeadlineMs;
  while (commandFd_ >= 0 && !unfed_.empty()) {
    ssize_t written = writeToPipe(commandFd_, unfed_.data(), unfed_.size());
    if (written > 0) {
      unfed_.erase(0, size_t(written));
      deadline = nowMs() + machine_.printerDeadlineMs;
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno != EAGAIN) {
      commandStoppedReading_ = true;
      ::close(commandFd_);
      commandFd_ = -1;
      unfed_.clear();
      return;
    }
    if (!all && unfed_.size() <= kMostUnfed) return;
    pollfd writable{commandFd_, POLLOUT, 0};
    int64_t left = deadline - nowMs();
    if (left > 0 && ::poll(&writable, 1, int(left)) != 0) continue;
    std::string target = describeTarget();
    if (!waitOrDrop(target + " takes no bytes: it has taken none for " + seconds(int(machine_.printerDeadlineMs)) +
                    " s, and " + std::to_string(unfed_.size()) + " printed bytes wait for it.")) {
      dropCommand(target + " took no bytes; the print job was dropped and the command ended");
      return;
    }
    deadline = nowMs() + machine_.printerDeadlineMs;
  }
}

// Whether the user chose to wait on; never asked while quiet (the job is
// then dropped).
bool Printer::waitOrDrop(const std::string& words) {
  if (quiet_ || !ask_) return false;
  std::string kept = fileKeeps_ ? std::string(" Dropping the job ends the command; the printed bytes stay in ") +
                                      machine_.printerFile + "."
                                : std::string(" Dropping the job ends the command.");
  return ask_(words + kept) == kWait;
}

// Ends the command (SIGTERM, then SIGKILL) and everything held for it.
void Printer::dropCommand(const std::string& why) {
  if (commandFd_ >= 0) ::close(commandFd_);
  commandFd_ = -1;
  if (statusFd_ >= 0) ::close(statusFd_);
  statusFd_ = -1;
  unfed_.clear();
  if (commandPid_ > 0) {
    ::kill(commandPid_, SIGTERM);
    int64_t deadline = nowMs() + kEndGraceMs;
    int status = 0;
    for (pid_t ended = 0; ended == 0 || (ended < 0 && errno == EINTR);) {
      ended = ::waitpid(commandPid_, &status, WNOHANG);
      if (ended == 0 && nowMs() >= deadline) ::kill(commandPid_, SIGKILL);
      if (ended == 0) pauseMs(5);
    }
  }
  commandPid_ = -1;
  fail(why);
}

// The helper's next words within `waitMs` into `said`; false when none
// came. Its end closes the channel.
bool Printer::readHelperWords(int waitMs, std::vector<std::string>& said) {
  std::optional<std::string> line = readStatusLine(waitMs);
  if (!line) return false;
  if (!line->empty()) said.push_back(*line);
  if (line->empty()) {
    ::close(statusFd_);
    statusFd_ = -1;
  }
  return true;
}

// The command's exit status, once it has ended; nullopt while it runs. One
// that cannot be waited for counts as ended well.
std::optional<int> Printer::reapCommand() {
  int status = 0;
  pid_t ended = ::waitpid(commandPid_, &status, WNOHANG);
  if (ended == commandPid_) return status;
  if (ended < 0 && errno != EINTR) return 0;
  return std::nullopt;
}

// The command's exit status once it has ended and the helper's words at
// its end are in `said`: within the deadline, or as long as the user waits
// for it; nullopt when it was ended instead.
std::optional<int> Printer::awaitExit(std::vector<std::string>& said) {
  int deadlineMs = statusFd_ >= 0 ? helperDeadlineMs() : int(machine_.printerDeadlineMs);
  int64_t deadline = nowMs() + deadlineMs;
  std::optional<int> exited;
  for (int64_t pause = 1; !exited || statusFd_ >= 0; pause = std::min<int64_t>(pause * 2, 20)) {
    int64_t waitMs = exited ? pause : std::min<int64_t>(pause, deadline - nowMs());
    if (statusFd_ >= 0 && readHelperWords(int(waitMs), said)) continue;
    if (!exited) exited = reapCommand();
    if (exited || nowMs() < deadline) {
      if (statusFd_ < 0 && !exited) pauseMs(pause);
      continue;
    }
    std::string target = describeTarget();
    if (!waitOrDrop(target + " has not ended: the whole print run went to it " + seconds(deadlineMs) + " s ago.")) {
      for (const std::string& words : said) fail(words);
      said.clear();
      dropCommand(target + " did not end; the print job was dropped and the command ended");
      return std::nullopt;
    }
    deadline = nowMs() + deadlineMs;
  }
  return exited;
}

// The helper's words at its end come first: they say why better than its
// exit status.
void Printer::stopCommand(std::vector<std::string> said) {
  feedCommand(true);
  if (commandFd_ >= 0) ::close(commandFd_);
  commandFd_ = -1;
  unfed_.clear();
  if (commandPid_ < 0) return;
  std::optional<int> status = awaitExit(said);
  if (statusFd_ >= 0) ::close(statusFd_);
  statusFd_ = -1;
  if (!status) return;
  commandPid_ = -1;
  bool stoppedReading = commandStoppedReading_;
  commandStoppedReading_ = false;
  for (const std::string& words : said) fail(words);
  if (!said.empty()) return;
  std::string target = describeTarget();
  if (WIFEXITED(*status) && WEXITSTATUS(*status) != 0)
    fail(target + " failed (exit status " + std::to_string(WEXITSTATUS(*status)) + ")");
  else if (WIFSIGNALED(*status))
    fail(target + " was ended by signal " + std::to_string(WTERMSIG(*status)));
  else if (stoppedReading)
    fail(target + " stopped reading what was printed");
}

void Printer::endJob() {
  finishJob();
  showFailures();
}

void Printer::endJobQuietly() {
  quiet_ = true;
  finishJob();
  quiet_ = false;
}

void Printer::finishJob() {
  if (!inJob_) return;
  flush();
  stopCommand();
  if (int error = file_.close(); error != 0 && fileKeeps_) {
    fileKeeps_ = false;
    fail(std::string("cannot write the printer file ") + machine_.printerFile + ": " + std::strerror(error));
  }
  inJob_ = false;
}

// Each failure is also kept in the PC, the last one replacing the one
// before. It says where the printed bytes are: in the printer file, unless
// that is what failed.
void Printer::fail(const std::string& words) {
  std::string sentence = words + (fileKeeps_ ? std::string("; the printed bytes are in ") + machine_.printerFile
                                             : std::string("; no file keeps the printed bytes"));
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
