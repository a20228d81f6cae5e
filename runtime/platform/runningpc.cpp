/*
 * Publishes a PC session as a machine record file in the PC's directory, with a lock file beside
 * it that holds the owner's process id. PcSession::start takes the lock before it makes the
 * record, and falls back to an unpublished machine; the destructor removes the record first, then
 * the lock. Another process gets at the record through attachRunningPc, which opens it only if the
 * pid in the lock is alive.
 */
#include "runtime/platform/runningpc.h"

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
std::string recordPath(const std::string& directory) { return (fs::path(directory) / kMachineFileName).string(); }

int pidInLock(const std::string& directory) {
  std::ifstream lock(lockPath(directory));
  int pid = 0;
  lock >> pid;
  // A missing, empty or unreadable lock gives 0, which isAlive refuses.
  return lock ? pid : 0;
}

// Signal 0 sends nothing and tests whether the process exists; EPERM means it does, under another
// user. Zero must not reach kill, where it means the caller's process group.
bool isAlive(int pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

// Takes the lock for this process; false when a live session holds it.
bool takeLock(const std::string& directory) {
  // The first try may do no more than remove a stale lock; the second then competes for it again
  // through O_EXCL.
  for (int attempt = 0; attempt < 2; ++attempt) {
    int fd = ::open(lockPath(directory).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      std::string pid = std::to_string(getpid()) + "\n";
      bool written = ::write(fd, pid.data(), pid.size()) == ssize_t(pid.size());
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
  if (takeLock(pcDirectory)) {
    try {
      auto machine = Machine::createFile(recordPath(pcDirectory));
      return std::unique_ptr<PcSession>(new PcSession(std::move(machine), pcDirectory, true));
    } catch (const std::runtime_error&) {
      ::unlink(lockPath(pcDirectory).c_str());  // a read-only PC runs unpublished
    }
  }
  return std::unique_ptr<PcSession>(new PcSession(Machine::create(), pcDirectory, false));
}

PcSession::PcSession(std::unique_ptr<Machine> machine, std::string directory, bool published)
    : machine_(std::move(machine)), directory_(std::move(directory)), published_(published) {}

PcSession::~PcSession() {
  // An unpublished session must leave the files alone: they may be another session's.
  if (!published_) return;
  ::unlink(recordPath(directory_).c_str());
  if (pidInLock(directory_) == getpid()) ::unlink(lockPath(directory_).c_str());
}

int runningPcPid(const std::string& pcDirectory) {
  int pid = pidInLock(pcDirectory);
  return isAlive(pid) ? pid : 0;
}

std::unique_ptr<Machine> attachRunningPc(const std::string& pcDirectory) {
  if (runningPcPid(pcDirectory) == 0) return nullptr;
  int fd = ::open(recordPath(pcDirectory).c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return nullptr;
  try {
    return Machine::attach(fd, true);
  } catch (const std::runtime_error&) {
    ::close(fd);
    return nullptr;
  }
}

}  // namespace zel
