#include "runtime/platform/volume/host/hostpath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace zel {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) reset(other.release());
  return *this;
}

int UniqueFd::release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

void UniqueFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

namespace {

HostOpen fromResult(int fd) {
  HostOpen result;
  if (fd >= 0)
    result.fd.reset(fd);
  else
    result.errorNumber = errno;
  return result;
}

HostOpen failure(int errorNumber) {
  HostOpen result;
  result.errorNumber = errorNumber;
  return result;
}

bool needsMode(int flags) { return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE; }

std::vector<std::string_view> splitComponents(std::string_view path) {
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    size_t slash = path.find('/');
    parts.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
    if (path.empty()) parts.emplace_back();  // a trailing '/' is an empty component
  }
  return parts;
}

}  // namespace

bool isPlainComponent(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

std::string joinHostPath(const std::string& directory, std::string_view name) {
  if (directory.empty()) return std::string(name);
  std::string joined = directory;
  joined += '/';
  joined += name;
  return joined;
}

HostOpen openBeneath(int rootFd, const std::string& relativePath, int flags, unsigned mode) {
  open_how how{};
  how.flags = static_cast<uint64_t>(flags | O_CLOEXEC | O_NOFOLLOW);
  how.mode = needsMode(flags) ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_SYMLINKS;
  const char* path = relativePath.empty() ? "." : relativePath.c_str();
  long fd = ::syscall(SYS_openat2, rootFd, path, &how, sizeof how);
  if (fd >= 0) return fromResult(static_cast<int>(fd));
  if (errno != ENOSYS) return failure(errno);
  return openBeneathByComponents(rootFd, relativePath, flags, mode);
}

HostOpen openBeneathByComponents(int rootFd, const std::string& relativePath, int flags, unsigned mode) {
  const mode_t createMode = needsMode(flags) ? mode : 0;
  if (relativePath.empty()) return fromResult(::openat(rootFd, ".", flags | O_CLOEXEC, createMode));
  std::vector<std::string_view> parts = splitComponents(relativePath);
  for (std::string_view part : parts)
    if (!isPlainComponent(part)) return failure(EXDEV);
  UniqueFd directory;
  int at = rootFd;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    std::string part(parts[i]);
    int next = ::openat(at, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) return failure(errno);
    directory.reset(next);
    at = next;
  }
  std::string last(parts.back());
  return fromResult(::openat(at, last.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, createMode));
}

HostOpen openChecked(int rootFd, const std::string& relativePath, int accessFlags, HostKind kind) {
  int flags = accessFlags | O_NONBLOCK | O_NOCTTY | (kind == HostKind::Directory ? O_DIRECTORY : 0);
  HostOpen opened = openBeneath(rootFd, relativePath, flags);
  if (!opened.ok()) return opened;
  struct stat info {};
  if (::fstat(opened.fd.get(), &info) != 0) return failure(errno);
  if (S_ISDIR(info.st_mode) && kind != HostKind::Directory) return failure(EISDIR);
  if (S_ISREG(info.st_mode) && kind != HostKind::File) return failure(ENOTDIR);
  if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode)) return failure(ENXIO);
  // O_NONBLOCK only kept the open from waiting on a FIFO or a device; on a
  // regular file or a directory it changes nothing, so it stays set.
  return opened;
}

}  // namespace zel
