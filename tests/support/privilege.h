#pragma once
// Root's way past file permissions, set aside for a scope, so that a test of
// a read-only file holds for root as for anyone else; a mount namespace of a
// test's own, as root or not, in a child process.
#include <functional>

namespace zel::test {

// While it lives, this thread's effective capabilities lack the overrides
// of file permissions (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER):
// root opens a file as its owner would. Nothing changes for a process
// without them. The permitted set is kept: the destructor raises them again.
class OwnerPermissionsOnly {
 public:
  OwnerPermissionsOnly();
  ~OwnerPermissionsOnly();
  OwnerPermissionsOnly(const OwnerPermissionsOnly&) = delete;
  OwnerPermissionsOnly& operator=(const OwnerPermissionsOnly&) = delete;
  // False when the capabilities could not be read or lowered.
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
  unsigned effective_ = 0;  // the first word of the effective set before
};

// Runs `body` in a child process and gives its wait status, so that a body
// that kills the process, or changes it for good (a namespace of its own),
// shows as a status instead of ending the tests.
int statusOfChild(const std::function<int()>& body);

// Puts this process in a mount namespace of its own, where it may mount
// (a small file system, a bind mount): directly as root, else inside a user
// namespace. False where neither can be made. For a child process only.
bool enterPrivateMounts();

}  // namespace zel::test
