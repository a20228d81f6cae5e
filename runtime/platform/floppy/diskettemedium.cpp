#include "runtime/platform/floppy/diskettemedium.h"

#include "runtime/platform/floppy/rawdiskette.h"

namespace zel {

std::unique_ptr<DisketteMedium> DisketteMedium::open(const std::string& path, bool writeProtected) {
  return RawDiskette::open(path, writeProtected);
}

}  // namespace zel
