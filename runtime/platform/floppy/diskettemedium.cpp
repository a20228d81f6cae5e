#include "runtime/platform/floppy/diskettemedium.h"

#include "runtime/platform/floppy/floppydevice.h"
#include "runtime/platform/floppy/rawdiskette.h"

namespace zel {

std::unique_ptr<DisketteMedium> DisketteMedium::open(const std::string& path, bool writeProtected,
                                                     DisketteDriveType drive) {
  if (isFloppyDevicePath(path)) return FloppyDevice::open(path, writeProtected, drive);
  return RawDiskette::open(path, writeProtected);
}

}  // namespace zel
