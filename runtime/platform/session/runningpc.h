#pragma once
// A running PC session and its handle for other processes. Whether a PC
// runs is a lock: the session holds an open file description lock on
// "machine.lock" in the PC's directory for its whole life, on a descriptor
// that is not closed on exec, so that the children a run starts (in a fork
// of it, or a program executed from a drive) hold it too; it goes when the last of them
// ends, however they end. The file's text only names the holder (its pid,
// the descriptors of its machine record and of the lock, and its program)
// for display and for `zelut insert` and its siblings, which map the record
// through /proc to change media while programs run; text that no lock
// backs means nothing. One session at a time runs on a PC: a second one is
// refused, naming the first.
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "runtime/platform/internals.h"
#include "runtime/platform/machine/machine.h"

namespace zel {

inline constexpr char kLockFileName[] = "machine.lock";

// Who runs a PC: pid 0 when the lock's holder cannot be told (it could not
// name itself, such as a run on a PC it cannot write).
struct RunningPc {
  int pid = 0;
  int machineFd = -1;
  std::string program;
};

// "the PC in DIR is running: pid N, PROGRAM".
std::string describeRunningPc(const std::string& pcDirectory, const RunningPc& running);

// A session refused because another one runs the PC.
class PcRunning : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class PcSession {
 public:
  // The machine of a new session running `program` on the PC in
  // `pcDirectory` (which exists). Throws PcRunning when another session
  // runs the PC, std::runtime_error when no machine can be made. A PC whose
  // directory cannot hold the lock file runs unpublished: nothing outside
  // reaches its machine.
  static std::unique_ptr<PcSession> start(const std::string& pcDirectory, const std::string& program);
  // Clears the lock's text and lets the lock go.
  ~PcSession();
  PcSession(const PcSession&) = delete;
  PcSession& operator=(const PcSession&) = delete;

  Machine& machine() { return *machine_; }
  // True when other processes can reach this session's machine.
  bool published() const { return published_; }

 private:
  PcSession(std::unique_ptr<Machine> machine, int lockFd, bool published);
  std::unique_ptr<Machine> machine_;
  int lockFd_ = -1;
  bool published_ = false;
};

// The session that runs the PC in `pcDirectory`; nullopt when none does.
std::optional<RunningPc> runningPc(const std::string& pcDirectory);

// The running session's machine, mapped as an observer; nullptr when no
// session runs the PC or its record cannot be reached.
std::unique_ptr<Machine> attachRunningPc(const std::string& pcDirectory);

}  // namespace zel
