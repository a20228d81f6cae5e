#include "runtime/platform/floppy/diskettemedium.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <optional>

#include "runtime/platform/floppy/archivediskette.h"
#include "runtime/platform/floppy/floppydevice.h"
#include "runtime/platform/floppy/imdfile.h"
#include "runtime/platform/floppy/rawdiskette.h"
#include "runtime/platform/floppy/td0file.h"

namespace zel {
namespace {

bool isBlockDevice(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISBLK(info.st_mode);
}

std::string lowerExtension(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

}  // namespace

std::optional<ArchiveKind> archiveKindOf(const std::string& path) {
  struct stat info {};
  bool exists = ::stat(path.c_str(), &info) == 0;
  if (exists && !S_ISREG(info.st_mode)) return std::nullopt;  // a device is read as it is
  if (!exists || info.st_size == 0) {
    std::string extension = lowerExtension(path);
    if (extension == ".imd") return ArchiveKind::ImageDisk;
    if (extension == ".td0") return ArchiveKind::TeleDisk;
    return std::nullopt;
  }
  std::array<uint8_t, 4> magic{};
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  ssize_t n = fd >= 0 ? ::pread(fd, magic.data(), magic.size(), 0) : -1;
  if (fd >= 0) ::close(fd);
  auto start = std::span<const uint8_t>(magic.data(), n > 0 ? static_cast<size_t>(n) : 0);
  if (looksLikeImageDisk(start)) return ArchiveKind::ImageDisk;
  if (looksLikeTeleDisk(start)) return ArchiveKind::TeleDisk;
  return std::nullopt;
}

// A block device is taken as a floppy drive: one that is none (a hard disk
// named by hand in config.toml) never opens, and its drive is not ready; it
// is never written as an image.
std::unique_ptr<DisketteMedium> DisketteMedium::open(const std::string& path, bool writeProtected,
                                                     DisketteDriveType drive) {
  if (isFloppyDevicePath(path) || isBlockDevice(path)) return FloppyDevice::open(path, writeProtected, drive);
  if (std::optional<ArchiveKind> kind = archiveKindOf(path)) return ArchiveDiskette::open(path, *kind, writeProtected);
  return RawDiskette::open(path, writeProtected);
}

}  // namespace zel
