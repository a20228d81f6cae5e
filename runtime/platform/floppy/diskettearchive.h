#pragma once
// A diskette as the archive formats keep one (ImageDisk, TeleDisk): track
// by track, each track with the address fields of its sectors in the order
// they lie on the track, and what reading each sector gives. It holds what a
// raw image cannot: tracks never formatted (absent), odd sector numbering
// and sizes, deleted data and sectors that read with a data error.
#include <cstdint>
#include <string>
#include <vector>

namespace zel {

// How a track was recorded: the data rate and FM or MFM, numbered as
// ImageDisk numbers its track modes (0 to 5).
enum class RecordingMode : uint8_t {
  Fm500 = 0,
  Fm300 = 1,
  Fm250 = 2,
  Mfm500 = 3,  // a 1.2 MB diskette
  Mfm300 = 4,  // a 360 KB diskette in a 1.2 MB drive
  Mfm250 = 5,  // a 360 KB diskette in a 360 KB drive
};

enum class SectorData : uint8_t {
  Normal,
  Deleted,           // written with a deleted-data address mark
  DataError,         // reads with a CRC error; the bytes are what was read
  DeletedDataError,  // both
  Unavailable,       // its address field is there, its data could not be read
};

struct ArchivedSector {
  uint8_t cylinder = 0;  // as its address field says
  uint8_t head = 0;
  uint8_t sector = 1;
  uint8_t sizeCode = 2;  // 128 << sizeCode bytes
  SectorData state = SectorData::Normal;
  std::vector<uint8_t> data;  // 128 << sizeCode bytes; empty when Unavailable

  size_t sizeBytes() const { return size_t{128} << sizeCode; }
};

struct ArchivedTrack {
  RecordingMode mode = RecordingMode::Mfm250;
  uint8_t cylinder = 0;  // where the track is on the diskette
  uint8_t head = 0;
  std::vector<ArchivedSector> sectors;  // in the order they lie on the track
};

struct DisketteArchive {
  std::string comment;                // the archive's own text about the diskette
  std::vector<ArchivedTrack> tracks;  // formatted tracks only, in any order
};

}  // namespace zel
