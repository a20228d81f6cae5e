#include "runtime/platform/floppy/diskettemedium.h"

#include <sys/stat.h>

#include "runtime/platform/floppy/floppydevice.h"
#include "runtime/platform/floppy/rawdiskette.h"

namespace zel {
namespace {

bool isBlockDevice(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISBLK(info.st_mode);
}

}  // namespace

// A block device is taken as a floppy drive: one that is none (a hard disk
// named by hand in config.toml) never opens, and its drive is not ready; it
// is never written as an image.
std::unique_ptr<DisketteMedium> DisketteMedium::open(const std::string& path, bool writeProtected,
                                                     DisketteDriveType drive) {
  if (isFloppyDevicePath(path) || isBlockDevice(path)) return FloppyDevice::open(path, writeProtected, drive);
  return RawDiskette::open(path, writeProtected);
}

}  // namespace zel
