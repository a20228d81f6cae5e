#pragma once
// A running PC session and its handle for other processes: "machine.lock"
// in the PC's directory holds the owner's pid and the descriptor of its
// machine record (a memory file), which others open through /proc. `zelut
// insert` and its
// siblings map the record to change media while programs run; they see
// the change at their next disk access. A lock whose pid is gone is stale
// and ignored. A second session on a PC already running gets a machine of
// its own in memory, which nothing outside reaches.
#include <memory>
#include <string>

#include "runtime/platform/internals.h"
#include "runtime/platform/machine.h"

namespace zel {

inline constexpr char kLockFileName[] = "machine.lock";

class PcSession {
 public:
  // The machine of a new session on the PC in `pcDirectory` (which exists).
  // Throws std::runtime_error when no machine can be made.
  static std::unique_ptr<PcSession> start(const std::string& pcDirectory);
  // Removes the record file and the lock when this session published them.
  ~PcSession();
  PcSession(const PcSession&) = delete;
  PcSession& operator=(const PcSession&) = delete;

  Machine& machine() { return *machine_; }
  // True when other processes can reach this session's machine.
  bool published() const { return published_; }

 private:
  PcSession(std::unique_ptr<Machine> machine, std::string directory, bool published);
  std::unique_ptr<Machine> machine_;
  std::string directory_;
  bool published_ = false;
};

// Removes the PC's lock when it names this process (a session that was
// handed over across exec, whose PcSession object is gone).
void releasePcLock(const std::string& pcDirectory);

// The pid of the live session on the PC in `pcDirectory`; 0 when none.
int runningPcPid(const std::string& pcDirectory);

// The running session's machine, mapped as an observer; nullptr when no
// live session holds the PC or its record cannot be mapped.
std::unique_ptr<Machine> attachRunningPc(const std::string& pcDirectory);

}  // namespace zel
