#pragma once
// Opening host files beneath a volume's root directory without ever leaving
// it: no "..", no symlink (followed or magic), no device, FIFO or socket.
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/platform/internals.h"

namespace zel {

// Owns one file descriptor; closes it on destruction.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release();
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// A descriptor, or the errno that prevented it.
struct HostOpen {
  UniqueFd fd;
  int errorNumber = 0;
  bool ok() const { return fd.valid(); }
};

// True when `name` can be one component of a relative path beneath the
// root: not empty, not "." or "..", no '/'.
bool isPlainComponent(std::string_view name);

// Joins a relative directory path ("" is the root) and one component.
std::string joinHostPath(const std::string& directory, std::string_view name);

// Opens `relativePath` ("" is the root itself; components joined by '/')
// beneath `rootFd` with `flags` (O_CLOEXEC and O_NOFOLLOW are added).
// Uses openat2 with RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS |
// RESOLVE_NO_SYMLINKS, and the component walk below where the kernel lacks
// openat2. A symlink anywhere on the path fails with ELOOP or ENOTDIR.
HostOpen openBeneath(int rootFd, const std::string& relativePath, int flags, unsigned mode = 0);

// The openat2 fallback: one openat(O_NOFOLLOW) per component, each
// component checked with isPlainComponent. Exposed for tests.
HostOpen openBeneathByComponents(int rootFd, const std::string& relativePath, int flags, unsigned mode = 0);

enum class HostKind : uint8_t { File, Directory };

// Opens an existing regular file or directory (as `kind` asks) beneath the
// root. The open itself uses O_NONBLOCK, so that a FIFO or device put in
// the file's place cannot block it; the type is checked with fstat before
// O_NONBLOCK is cleared. The wrong kind fails with EISDIR / ENOTDIR, a
// device, FIFO or socket with ENXIO.
HostOpen openChecked(int rootFd, const std::string& relativePath, int accessFlags, HostKind kind);

}  // namespace zel
