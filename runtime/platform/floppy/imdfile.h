#pragma once
// ImageDisk images (.IMD): read into and written from a DisketteArchive.
//
// The file is a text header line ("IMD 1.18: 03/01/2027 12:00:00"), the
// archive's comment, and the byte 1Ah; then one record per track: its mode
// (0 to 5), cylinder, head (bit 7: a cylinder map follows, bit 6: a head
// map follows), sector count, sector size code (128 << n bytes; FFh: a
// table of sizes follows the maps), the sector numbering map, the optional
// cylinder and head maps and size table, then one data record per sector:
// 00h unavailable, 01h normal, 02h compressed (one byte repeated), 03h-04h
// deleted data, 05h-06h data error, 07h-08h deleted data with a data error.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "runtime/platform/floppy/diskettearchive.h"
#include "runtime/platform/internals.h"

namespace zel {

// The most bytes of sector data an archive may expand to: more than any
// diskette holds, far less than a hostile file could ask for.
inline constexpr size_t kMostArchiveDataBytes = size_t{4} << 20;

// True when `data` is one byte repeated (and not empty): a sector an
// ImageDisk file keeps as a compressed record.
bool oneByteRepeated(std::span<const uint8_t> data);

// True when `bytes` start as an ImageDisk file does ("IMD ").
bool looksLikeImageDisk(std::span<const uint8_t> bytes);

// Reads a whole ImageDisk file. False, with the reason in `why` (which names
// the byte offset where the file went wrong), for a file that is not one or
// is damaged: every count and size is checked against the bytes left.
// `header`, when given, receives the header line (without its line end).
bool readImageDisk(std::span<const uint8_t> bytes, DisketteArchive& archive, std::string& why,
                   std::string* header = nullptr);

// The header line of an ImageDisk file's bytes (without its line end).
std::string headerLineOf(std::span<const uint8_t> bytes);

// Where one sector's data record lies in a file that writeImageDisk made.
struct SectorRecordPlace {
  uint64_t offsetBytes = 0;  // the record's type byte
  bool expanded = false;     // the record holds the sector's bytes (not compressed, not unavailable)
};

struct ImageDiskOptions {
  // Sectors of one byte repeated become compressed records; without it
  // every sector that has data keeps all its bytes, so that a write can
  // change them in place.
  bool compress = true;
  // The header line's date and time ("03/01/2027 12:00:00"); now when empty.
  std::string stamp;
  // The whole header line, kept from the file read ("IMD 1.18: ..."); when
  // empty, one of this version with `stamp`.
  std::string header;
};

// The file's header: its header line, the archive's comment and 1Ah.
std::vector<uint8_t> imageDiskHeader(const DisketteArchive& archive, const ImageDiskOptions& options = {});
// One track's record and its sectors' records laid out to be written
// without copying the sectors' bytes: `own` holds the track header and each
// record's type byte (and a compressed record's byte); `pieces`, in the
// order they go out, are runs of `own` or the bytes of one sector of the
// track, as the archive keeps them.
struct TrackLayout {
  struct Piece {
    size_t ownFrom = 0;  // where the run starts in `own`
    size_t sizeBytes = 0;
    int sector = -1;  // the sector's index in the track whose bytes go out; -1: a run of `own`
  };
  std::vector<uint8_t> own;
  std::vector<Piece> pieces;
  std::vector<SectorRecordPlace> places;  // counted from the track's first byte
  size_t sizeBytes = 0;                   // the whole record's
};
TrackLayout imageDiskTrackLayout(const ArchivedTrack& track, bool compress);

// One track's record and its sectors' records; `places`, when given,
// receives each sector's record place, counted from the track's first byte.
std::vector<uint8_t> imageDiskTrack(const ArchivedTrack& track, bool compress,
                                    std::vector<SectorRecordPlace>* places = nullptr);

// The ImageDisk file of `archive`, its tracks in the order they are in the
// archive. `places`, when given, receives each sector's record place, track
// by track in the archive's order.
std::vector<uint8_t> writeImageDisk(const DisketteArchive& archive, const ImageDiskOptions& options = {},
                                    std::vector<std::vector<SectorRecordPlace>>* places = nullptr);

}  // namespace zel
