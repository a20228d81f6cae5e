#include "runtime/platform/session/runningpc.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <sstream>
#include <string>

namespace zel {
namespace fs = std::filesystem;
namespace {

std::string lockPath(const std::string& directory) { return (fs::path(directory) / kLockFileName).string(); }

// The lock's text: "PID MACHINE-FD LOCK-FD PROGRAM".
struct LockText {
  RunningPc holder;
  int lockFd = -1;
};

LockText readLockText(int fd) {
  char buffer[512];
  ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
  LockText text;
  if (n <= 0) return text;
  std::istringstream words(std::string(buffer, size_t(n)));
  words >> text.holder.pid >> text.holder.machineFd >> text.lockFd;
  if (!words) return LockText{};
  std::getline(words >> std::ws, text.holder.program);
  return text;
}

struct flock wholeFile(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return lock;
}

bool lockedByAnother(int fd) {
  struct flock lock = wholeFile(F_WRLCK);
  return ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

bool sameFile(const struct stat& one, const struct stat& other) {
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// True unless the text's pid is shown not to hold the lock: its process is
// gone, or its descriptor named in the text is another file. A process
// whose descriptors cannot be looked at (another user's) is taken at its
// word.
bool textNamesHolder(int fd, const LockText& text) {
  if (text.holder.pid <= 0 || (::kill(text.holder.pid, 0) != 0 && errno != EPERM)) return false;
  struct stat lock {
  }, named{};
  if (::fstat(fd, &lock) != 0) return false;
  std::string link = "/proc/" + std::to_string(text.holder.pid) + "/fd/" + std::to_string(text.lockFd);
  if (::stat(link.c_str(), &named) == 0) return sameFile(lock, named);
  return errno == EACCES || errno == EPERM;
}

// Writes this process's name into the lock it holds.
void nameHolder(int fd, int machineFd, const std::string& program) {
  std::string line =
      std::to_string(getpid()) + " " + std::to_string(machineFd) + " " + std::to_string(fd) + " " + program + "\n";
  // A text that cannot be written leaves the holder unnamed; the lock holds all the same.
  (void)!::ftruncate(fd, 0);
  (void)!::pwrite(fd, line.data(), line.size(), 0);
}

// Opens the PC's lock file, for writing where the PC can be written; -1
// when it can be neither opened nor made.
int openLockFile(const std::string& directory, bool& writable) {
  // Not closed on exec: the run's children, forked or executed, hold the lock too.
  int fd = ::open(lockPath(directory).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY, 0644);
  writable = fd >= 0;
  if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
    fd = ::open(lockPath(directory).c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY);
  return fd;
}

[[noreturn]] void refuse(const std::string& directory, int fd) {
  LockText text = readLockText(fd);
  RunningPc holder = textNamesHolder(fd, text) ? text.holder : RunningPc{};
  ::close(fd);
  throw PcRunning(describeRunningPc(directory, holder));
}

}  // namespace

std::string describeRunningPc(const std::string& pcDirectory, const RunningPc& running) {
  std::string text = "the PC in " + pcDirectory + " is running";
  if (running.pid <= 0) return text + " (in a process that does not name itself)";
  text += ": pid " + std::to_string(running.pid);
  return running.program.empty() ? text : text + ", " + running.program;
}

std::unique_ptr<PcSession> PcSession::start(const std::string& pcDirectory, const std::string& program) {
  bool writable = false;
  int fd = openLockFile(pcDirectory, writable);
  if (fd >= 0) {
    // A PC that can only be read is held with a shared lock, which still
    // keeps out every session that wants the PC for itself.
    struct flock lock = wholeFile(writable ? F_WRLCK : F_RDLCK);
    if (!writable && lockedByAnother(fd)) refuse(pcDirectory, fd);
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
      if (errno == EAGAIN || errno == EACCES) refuse(pcDirectory, fd);
      ::close(fd);  // a file system without locks: the session runs unpublished
      fd = -1;
    }
  }
  std::unique_ptr<Machine> machine;
  try {
    machine = Machine::create();
  } catch (...) {
    if (fd >= 0) ::close(fd);
    throw;
  }
  bool published = fd >= 0 && writable;
  if (published) nameHolder(fd, machine->shareFd(), program);
  return std::unique_ptr<PcSession>(new PcSession(std::move(machine), fd, published));
}

PcSession::PcSession(std::unique_ptr<Machine> machine, int lockFd, bool published)
    : machine_(std::move(machine)), lockFd_(lockFd), published_(published) {}

PcSession::~PcSession() {
  if (lockFd_ < 0) return;
  if (published_) (void)!::ftruncate(lockFd_, 0);  // a text left behind names nothing anyway
  ::close(lockFd_);
}

std::optional<RunningPc> runningPc(const std::string& pcDirectory) {
  int fd = ::open(lockPath(pcDirectory).c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<RunningPc> running;
  if (lockedByAnother(fd)) {
    LockText text = readLockText(fd);
    running = textNamesHolder(fd, text) ? text.holder : RunningPc{};
  }
  ::close(fd);
  return running;
}

std::unique_ptr<Machine> attachRunningPc(const std::string& pcDirectory) {
  std::optional<RunningPc> running = runningPc(pcDirectory);
  if (!running || running->pid <= 0 || running->machineFd < 0) return nullptr;
  std::string record = "/proc/" + std::to_string(running->pid) + "/fd/" + std::to_string(running->machineFd);
  int fd = ::open(record.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return nullptr;
  try {
    return Machine::attach(fd, true);
  } catch (const std::runtime_error&) {
    ::close(fd);
    return nullptr;
  }
}

}  // namespace zel
