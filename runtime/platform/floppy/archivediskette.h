#pragma once
// A diskette kept as an archive file: an ImageDisk image (.IMD), read and
// written, or a TeleDisk image (.TD0), only read (always write-protected).
//
// The archive (diskettearchive.h) is the diskette: its tracks, sector
// numbering, sizes and sectors with data errors are what the BIOS and DOS
// find, with no side files. DOS sees the logical sectors of the geometry
// that cylinder 0 was formatted with, as a raw image does (trackmap.h): as
// many sectors a track as the format of cylinder 0 laid down, numbered 1
// up, 512 bytes, their address fields naming their own track. A logical
// sector that the archive's track does not hold so (a track never
// formatted, another numbering or size) is SectorNotFound, and so is one
// whose data is unavailable; one with a data error is CrcError, on reads and
// writes, as a raw image's damaged sectors are. The geometry of an archive
// read from a file is that of its track 0/0 (or its first track), with two
// heads when any track has head 1 and 40 or 80 cylinders (more when the
// archive has more).
//
// Every change is in the file when the call that made it returns, as a raw
// image's bytes are: a write to sectors whose records hold all their bytes
// changes them in place (one write per run of records, as a raw image
// does); a format of a track after every other track adds its record at
// the end of the file, one write of a few dozen bytes; any other change (a
// format elsewhere, a write to a compressed record) writes
// the file whole into a new file beside it and puts it in the old one's place,
// so that a kill at any moment leaves the old file or the new one, each a
// valid ImageDisk file. A format writes sectors of one byte repeated as
// compressed records; a write of sector data to them writes their tracks'
// (at the second time since the last format, or for a write of a whole
// track, every track's)
// sectors' bytes out, so that later writes go in place; when the medium
// closes (the diskette leaves the drive, the program ends) the file is
// compressed again, and synced with its folder, where a sector written out
// in full is one byte repeated, and otherwise left as its writes in place
// left it, unsynced as a raw image's writes are. The file renamed into place is held as the
// PC holds an image it may write (mediahold.h), and keeps the old file's
// permissions, header line and comment. An empty or missing file is a diskette never
// formatted; a file that cannot be read as its kind is a drive that is not
// ready (its reason in why()), and is never written.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/diskettestatus.h"
#include "runtime/platform/floppy/diskettearchive.h"
#include "runtime/platform/floppy/diskettemedium.h"
#include "runtime/platform/floppy/imdfile.h"
#include "runtime/platform/hostio/fileidentity.h"
#include "runtime/platform/internals.h"

namespace zel {

enum class ArchiveKind : uint8_t { ImageDisk, TeleDisk };

// The archive kind of the file at `path`: by its first bytes ("IMD ",
// "TD" or "td"), or, for a file that does not exist yet or is empty, by its
// extension (.imd, .td0, in any case). Nullopt for any other file: a raw
// image.
std::optional<ArchiveKind> archiveKindOf(const std::string& path);

// The logical geometry an archive's diskette has (see ArchiveDiskette).
struct ArchiveGeometry {
  uint8_t sectorsPerTrack = 0;  // 0: never formatted
  uint8_t heads = 2;
  uint8_t cylinders = 0;
  uint64_t sectorCount() const { return uint64_t{sectorsPerTrack} * heads * cylinders; }
  bool operator==(const ArchiveGeometry&) const = default;
};

// The geometry DOS sees on `archive`.
ArchiveGeometry geometryOf(const DisketteArchive& archive);

// Where logical sector `sector` of `geometry` lies in `archive`: the index
// of its track and of the sector on it; -1 and -1 when the archive holds no
// such sector.
struct ArchivedSectorIndex {
  int track = -1;
  int sector = -1;
  bool found() const { return track >= 0; }
};
std::vector<ArchivedSectorIndex> indexLogicalSectors(const DisketteArchive& archive, const ArchiveGeometry& geometry);

// The recording mode a track of a diskette of `sectorsPerTrack` has.
RecordingMode recordingModeFor(uint8_t sectorsPerTrack);

class ArchiveDiskette final : public DisketteMedium {
 public:
  // The diskette of the archive at `path`. Write-protected when
  // `writeProtected`, when the kind is TeleDisk, or when the file or its
  // folder cannot be written.
  static std::unique_ptr<ArchiveDiskette> open(const std::string& path, ArchiveKind kind, bool writeProtected);
  ~ArchiveDiskette() override;
  ArchiveDiskette(const ArchiveDiskette&) = delete;
  ArchiveDiskette& operator=(const ArchiveDiskette&) = delete;

  // Lays down one track as RawDiskette::formatTrack does, its record
  // replacing the track's: every address field handed over (size codes 0 to
  // 6) becomes a sector filled with the fill byte. NotReady also when the
  // file cannot be read as an archive.
  DisketteStatus formatTrack(const TrackFormat& format) override;

  const DisketteArchive& archive() const { return archive_; }
  const ArchiveGeometry& geometry() const { return geometry_; }
  // Why the file cannot be read; empty when it can.
  const std::string& why() const { return why_; }

  uint64_t sectorCount() const override { return geometry_.sectorCount(); }
  DosStatus readSectors(uint64_t first, std::span<uint8_t> buffer) override;
  DosStatus writeSectors(uint64_t first, std::span<const uint8_t> data) override;
  bool writeProtected() const override { return writeProtected_; }
  // Nothing to do: every change is in the file already (see above).
  DosStatus flush() override;
  void revalidate() override { refresh(); }
  bool changedBehind() const override;
  // Nothing waits to be written: every change is in the file already.
  void discardTrackMap() override {}

 private:
  ArchiveDiskette(std::string path, ArchiveKind kind, bool writeProtected);
  void refresh();
  void load(std::span<const uint8_t> bytes);
  void takeRecordsInPlace(std::span<const uint8_t> bytes, int fd);
  void reindex();
  DosStatus checkSpan(uint64_t first, size_t sizeBytes, bool writing) const;
  ArchivedSector& sectorAt(uint64_t logical);
  bool recordsExpanded(uint64_t first, uint64_t count) const;
  bool writeInPlace(uint64_t first, std::span<const uint8_t> data);
  void takeWritten(uint64_t first, std::span<const uint8_t> data);
  // Writes the file whole, the tracks for which `expanded` is true with all
  // their sectors' bytes, the others compressed.
  bool replaceFile(const std::function<bool(size_t track)>& expanded, bool sync);
  bool replaceForWrite(uint64_t first, uint64_t count);
  bool expandedNow(size_t track) const;
  bool compressionPays() const;
  void syncFolder() const;
  bool holdsGeometry(const TrackFormat& format, uint8_t count) const;
  struct Placement {
    size_t at = 0;                          // the track's index in archive_
    std::optional<ArchivedTrack> replaced;  // the track formatted there before
    bool last = false;                      // after every other track: the file can take it at its end
  };
  Placement placeTrack(ArchivedTrack track);
  void unplaceTrack(Placement& placed);
  bool appendTrack();

  std::string path_;       // as named
  std::string writePath_;  // the file itself, links followed
  ArchiveKind kind_;
  bool protectRequested_ = false;
  bool writeProtected_ = false;
  int fd_ = -1;  // the file in place, open for writing once the medium wrote it
  mutable FileWatch watch_;
  bool firstLook_ = true;
  std::string why_;
  std::string header_;  // the file's header line, kept
  DisketteArchive archive_;
  ArchiveGeometry geometry_;
  // A track's records as the file has them or will: made again only when
  // the track changed or is written in the other form.
  struct EncodedTrack {
    TrackLayout layout;  // its pieces of sector data are the archive's sectors' bytes
    bool compressed = false;
    bool valid = false;
  };
  std::vector<ArchivedSectorIndex> index_;              // per logical sector
  std::vector<EncodedTrack> encoded_;                   // per track of archive_
  std::vector<std::vector<SectorRecordPlace>> places_;  // per track and sector of archive_, in the file
  bool placesKnown_ = false;                            // places_ are those of the file in place
  uint64_t fileBytes_ = 0;                              // its length
  bool compressed_ = true;                              // the file is in its compressed form
  int expandingWrites_ = 0;                             // since the last format, writes that wrote the file whole
  bool unsynced_ = false;                               // written since the last sync
};

}  // namespace zel
