#include "runtime/platform/volume/host/dosattrib.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <string>

#include "base/littleendian.h"

namespace zel {

namespace {

constexpr size_t kMaxStoredBytes = 256;

size_t alignUp(size_t offset, size_t alignment) { return (offset + alignment - 1) / alignment * alignment; }

std::optional<uint32_t> parseHex(std::span<const uint8_t> text) {
  if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return std::nullopt;
  uint32_t value = 0;
  for (uint8_t c : text.subspan(2)) {
    int digit = (c >= '0' && c <= '9')   ? c - '0'
                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                         : -1;
    if (digit < 0 || value > 0x0FFFFFFF) return std::nullopt;
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  return value;
}

// Offset of the attrib field inside the union body, by version.
std::optional<size_t> attribOffset(uint16_t version) {
  switch (version) {
    case 1:
      return 0;
    case 2:
    case 3:
    case 4:
    case 5:
      return 4;
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<uint32_t> decodeDosAttrib(std::span<const uint8_t> blob) {
  size_t textLength = 0;
  while (textLength < blob.size() && blob[textLength] != 0) ++textLength;
  std::span<const uint8_t> text = blob.first(textLength);
  size_t versionAt = alignUp(textLength + 1, 2);
  if (versionAt + 4 > blob.size()) return parseHex(text);  // the hex-string form
  uint16_t version = load16(blob, versionAt);
  std::optional<size_t> offset = attribOffset(version);
  size_t bodyAt = alignUp(versionAt + 4, 4);
  if (!offset || load16(blob, versionAt + 2) != version || bodyAt + *offset + 4 > blob.size()) return std::nullopt;
  return load32(blob, bodyAt + *offset);
}

std::vector<uint8_t> encodeDosAttrib(uint32_t attributes) {
  std::array<char, 16> text{};
  int length = std::snprintf(text.data(), text.size(), "0x%x", attributes);
  return std::vector<uint8_t>(text.begin(), text.begin() + length + 1);
}

namespace {

// getxattrat(2) of Linux 6.13, not yet in every C library's headers: the
// attribute of `name` in the directory `directoryFd`, the entry itself
// when it is a symbolic link.
ssize_t getXattrAt(int directoryFd, const std::string& name, std::span<uint8_t> buffer) {
  constexpr long kGetXattrAt = 464;  // in the syscall table that all but the oldest ports share
  struct {
    uint64_t value;
    uint32_t size;
    uint32_t flags;
  } args{reinterpret_cast<uintptr_t>(buffer.data()), static_cast<uint32_t>(buffer.size()), 0};
  return ::syscall(kGetXattrAt, directoryFd, name.c_str(), AT_SYMLINK_NOFOLLOW, kDosAttribXattr, &args, sizeof args);
}

}  // namespace

std::optional<uint32_t> readDosAttrib(int fd) {
  std::array<uint8_t, kMaxStoredBytes> buffer{};
  ssize_t length = ::fgetxattr(fd, kDosAttribXattr, buffer.data(), buffer.size());
  if (length < 0) return std::nullopt;
  return decodeDosAttrib(std::span<const uint8_t>(buffer.data(), static_cast<size_t>(length)));
}

std::optional<uint32_t> readDosAttribAt(int directoryFd, const std::string& name) {
  std::array<uint8_t, kMaxStoredBytes> buffer{};
  ssize_t length = getXattrAt(directoryFd, name, buffer);
  if (length < 0 && errno == ENOSYS) {
    // Before Linux 6.13 the directory's descriptor stands in for its path:
    // lgetxattr follows the /proc link to the directory, not the entry.
    std::string path = "/proc/self/fd/" + std::to_string(directoryFd) + "/" + name;
    length = ::lgetxattr(path.c_str(), kDosAttribXattr, buffer.data(), buffer.size());
  }
  if (length < 0 && errno == ENOENT) {  // no /proc: open the entry itself
    int fd = ::openat(directoryFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::optional<uint32_t> stored = readDosAttrib(fd);
    ::close(fd);
    return stored;
  }
  if (length < 0) return std::nullopt;
  return decodeDosAttrib(std::span<const uint8_t>(buffer.data(), static_cast<size_t>(length)));
}

int writeDosAttrib(int fd, uint32_t attributes) {
  std::vector<uint8_t> blob = encodeDosAttrib(attributes);
  return ::fsetxattr(fd, kDosAttribXattr, blob.data(), blob.size(), 0) == 0 ? 0 : errno;
}

}  // namespace zel
