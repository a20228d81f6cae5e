// Reads a mutated TeleDisk image from memory. Any crash, hang or sanitizer
// report is a reader fault: a damaged image must be refused with a reason.
// What it accepts must hold whole sectors of the size their size code gives.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "runtime/platform/floppy/td0file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zel::DisketteArchive archive;
  std::string why;
  if (!zel::readTeleDisk({data, size}, archive, why)) {
    if (why.empty()) std::abort();
    return 0;
  }
  for (const zel::ArchivedTrack& track : archive.tracks) {
    for (const zel::ArchivedSector& sector : track.sectors) {
      bool unavailable = sector.state == zel::SectorData::Unavailable;
      if (sector.data.size() != (unavailable ? 0 : sector.sizeBytes())) std::abort();
    }
  }
  return 0;
}
