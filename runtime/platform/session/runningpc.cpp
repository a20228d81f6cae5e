/*
 * Publishes a running session's machine record to other processes through a lock file in the PC's
 * directory, which holds the owner's pid and its descriptor number for the record. Starting a
 * session creates the machine first, since the lock must name its descriptor; attaching reads both
 * numbers back and opens the record through /proc. The lock is removed only while it still names
 * the calling process.
 */
#include "runtime/platform/session/runningpc.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace zel {
namespace fs = std::filesystem;
namespace {

std::string lockPath(const std::string& directory) { return (fs::path(directory) / kLockFileName).string(); }
struct LockContents {
  int pid = 0;
  int machineFd = -1;
};

LockContents readLock(const std::string& directory) {
  std::ifstream lock(lockPath(directory));
  LockContents contents;
  lock >> contents.pid >> contents.machineFd;
  // A missing file, or one with a pid but no descriptor, fails the stream and yields pid 0 and
  // descriptor -1, never a half-read pair.
  return lock ? contents : LockContents{};
}

int pidInLock(const std::string& directory) { return readLock(directory).pid; }

// Signal 0 delivers nothing and only tests for the process; EPERM means it exists under another
// user. Zero and negative pids would address process groups, so they are ruled out first.
bool isAlive(int pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

// Takes the lock for this process, naming its machine record's descriptor;
// false when a live session holds it.
bool takeLock(const std::string& directory, int machineFd) {
  // The second attempt follows the removal of a stale lock.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // O_EXCL lets only one of several simultaneous creators succeed.
    int fd = ::open(lockPath(directory).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      std::string line = std::to_string(getpid()) + " " + std::to_string(machineFd) + "\n";
      bool written = ::write(fd, line.data(), line.size()) == ssize_t(line.size());
      ::close(fd);
      return written;
    }
    if (errno != EEXIST || isAlive(pidInLock(directory))) return false;
    ::unlink(lockPath(directory).c_str());  // stale: its owner is gone
  }
  return false;
}

}  // namespace

std::unique_ptr<PcSession> PcSession::start(const std::string& pcDirectory) {
  auto machine = Machine::create();
  bool published = takeLock(pcDirectory, machine->shareFd());  // a read-only PC runs unpublished
  return std::unique_ptr<PcSession>(new PcSession(std::move(machine), pcDirectory, published));
}

PcSession::PcSession(std::unique_ptr<Machine> machine, std::string directory, bool published)
    : machine_(std::move(machine)), directory_(std::move(directory)), published_(published) {}

PcSession::~PcSession() {
  if (!published_) return;
  if (pidInLock(directory_) == getpid()) ::unlink(lockPath(directory_).c_str());
}

void releasePcLock(const std::string& pcDirectory) {
  if (pidInLock(pcDirectory) == getpid()) ::unlink(lockPath(pcDirectory).c_str());
}

int runningPcPid(const std::string& pcDirectory) {
  int pid = pidInLock(pcDirectory);
  return isAlive(pid) ? pid : 0;
}

std::unique_ptr<Machine> attachRunningPc(const std::string& pcDirectory) {
  LockContents lock = readLock(pcDirectory);
  if (!isAlive(lock.pid) || lock.machineFd < 0) return nullptr;
  // A lock reading "4711 5" gives /proc/4711/fd/5.
  std::string record = "/proc/" + std::to_string(lock.pid) + "/fd/" + std::to_string(lock.machineFd);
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
