#pragma once
// Root's way past file permissions, set aside for a scope, so that a test of
// a read-only file holds for root as for anyone else.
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

}  // namespace zel::test
