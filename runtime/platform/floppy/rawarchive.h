#pragma once
// A raw image (with its track map and list of damaged sectors) as a
// DisketteArchive, and an archive as a raw image, for converting one kind of
// diskette file into another.
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/platform/floppy/diskettearchive.h"
#include "runtime/platform/floppy/trackmap.h"
#include "runtime/platform/internals.h"

namespace zel {

// The diskette of the raw image at `path` (see rawdiskette.h): its
// formatted sectors, numbered 1 up on each track, those listed damaged with
// a data error, those past the end of a file cut short unavailable. False,
// with the reason in `why`, when the file cannot be read.
bool readRawImage(const std::string& path, DisketteArchive& archive, std::string& why);

// An archive as a raw image: the bytes in the archive's geometry
// (archivediskette.h), the track map of what is formatted, the damaged
// sectors, and what a raw image cannot hold, one sentence each: sectors
// with a data error or without data (kept as damaged sectors), deleted
// data marks, and sectors outside the geometry's numbering (left out).
struct RawImage {
  std::vector<uint8_t> bytes;
  TrackMap map;
  std::vector<uint64_t> damaged;  // logical sector numbers
  std::vector<std::string> lost;  // empty: the raw image holds the whole archive
};
RawImage rawImageOf(const DisketteArchive& archive);

// A diskette formatted everywhere in the geometry (sectors numbered 1 up,
// 512 bytes), every sector filled with `fill`.
DisketteArchive blankArchive(uint8_t sectorsPerTrack, uint8_t heads, uint8_t cylinders, uint8_t fill);

}  // namespace zel
