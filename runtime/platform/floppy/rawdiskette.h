#pragma once
// A diskette kept as a raw image file, the form other tools read.
//
// The BIOS formats it track by track (formatTrack, INT 13h 05h): the address
// fields handed over decide which sectors the track holds; a track never
// formatted holds none. DOS reads and writes it as a BlockDevice of logical
// sectors (cylinder by cylinder, head 0 before head 1), which fail with
// SectorNotFound where the diskette has no such sector, CrcError on a
// damaged sector and WriteProtected for writes to protected media. An image
// file cut short by someone else reads as SectorNotFound where it ends; a
// write the file system refuses (full, a file-size limit) is a WriteFault.
//
// The image file holds the sectors as a raw image; what is known about the
// tracks lives in a TrackMap (see trackmap.h). A missing image file is a new
// diskette that was never formatted; formatting creates the file. Damaged
// sectors are listed in "IMAGE.bad" next to the image: logical sector numbers
// separated by blanks or new lines, "#" starts a comment.
//
// One medium object serves the BIOS and DOS of a program (DisketteDrives).
// What another process changed in the files is seen after revalidate(),
// which a disk reset and a media change bring about; changedBehind() tells
// that the image is no longer as the medium last read or wrote it. The
// track map of a partly formatted image is brought up to date beside it at
// every track formatted, before the track's bytes, so that it is never
// behind the image whatever ends the process (a format in order from the
// first track writes it once: the image's length says the rest); a
// complete image needs none.
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "base/diskettestatus.h"
#include "runtime/platform/floppy/diskettemedium.h"
#include "runtime/platform/floppy/trackmap.h"
#include "runtime/platform/hostio/fileidentity.h"
#include "runtime/platform/internals.h"

namespace zel {

class RawDiskette final : public DisketteMedium {
 public:
  // The diskette of the image at `imagePath`. Write-protected when
  // `writeProtected` or when the file cannot be opened for writing.
  static std::unique_ptr<RawDiskette> open(const std::string& imagePath, bool writeProtected);
  ~RawDiskette() override;
  RawDiskette(const RawDiskette&) = delete;
  RawDiskette& operator=(const RawDiskette&) = delete;

  // Lays down one track: sectors whose address field names this cylinder
  // and head, sector numbers 1 to the geometry's sectors per track and size
  // code 2 become readable, filled with the fill byte; the track's other
  // sectors are gone. The first track ever formatted, and any track of
  // cylinder 0 when the image is not a diskette of the geometry this format
  // lays down (as many sectors per track as fields, the format's heads and
  // cylinders), start a new geometry: the file is emptied and every other
  // track is unformatted. The track that completes the diskette leaves the
  // file exactly the size of a raw image of its geometry. Fails with WriteProtected, NotReady (the image cannot be
  // made), SeekFailed (a cylinder beyond the geometry), BadCommand (a head
  // beyond it, no fields) or CrcError (the track holds a damaged sector; the
  // track is laid down all the same).
  DisketteStatus formatTrack(const TrackFormat& format) override;

  // The track map as it stands now.
  const TrackMap& trackMap();

  // BlockDevice: logical sectors of the geometry formatted last.
  uint64_t sectorCount() const override;
  DosStatus readSectors(uint64_t first, std::span<uint8_t> buffer) override;
  DosStatus writeSectors(uint64_t first, std::span<const uint8_t> data) override;
  bool writeProtected() const override { return writeProtected_; }
  // Writes the track map when formats changed it.
  DosStatus flush() override;
  // Reopens the image and reads the track map when the files changed.
  void revalidate() override { refresh(); }
  bool changedBehind() const override;
  // Forgets the formats not yet written to the track map: the image changed
  // behind the medium, and the map no longer describes it.
  void discardTrackMap() override {
    mapChanged_ = false;
    fileBytes_.reset();
  }

 private:
  // What the files looked like when the medium last read or wrote them.
  struct FileState {
    FileIdentity image;
    FileIdentity sidecar;  // the track map
    FileIdentity damaged;  // the list of damaged sectors
    bool operator==(const FileState& other) const = default;
  };

  RawDiskette(std::string imagePath, bool writeProtected);
  FileState currentFiles() const;
  void refresh();
  bool openImage(bool create);
  DosStatus checkSpan(uint64_t first, size_t sizeBytes, bool writing);
  bool trackDamaged(uint8_t cylinder, uint8_t head) const;
  bool holdsGeometry(const TrackFormat& format, uint8_t count) const;
  bool readBytes(uint8_t* data, size_t sizeBytes, uint64_t offset);
  bool writeBytes(const uint8_t* data, size_t sizeBytes, uint64_t offset);
  bool writeTrackData(uint8_t cylinder, uint8_t head, uint8_t fillByte);
  void wrote();
  // Sets the image file's length (fileBytes_ unknown when that fails).
  void cut(uint64_t sizeBytes);

  std::string imagePath_;
  bool writeProtected_ = false;
  bool protectRequested_ = false;
  int fd_ = -1;
  FileIdentity fdFile_;  // the file fd_ is open on
  FileState files_{};    // as the track map and damaged sectors were read
  mutable FileWatch imageWatch_;
  bool firstLook_ = false;
  TrackMap map_;
  TrackMapFile mapFile_;
  bool mapChanged_ = false;  // formats since the track map was last written
  // The image file's length as the medium's own cuts and writes since it
  // last cut it left it; unknown after any other change or a failed write.
  std::optional<uint64_t> fileBytes_;
  std::set<uint64_t> damaged_;
};

// The damaged sectors listed in "IMAGE.bad"; none without that file.
std::vector<uint64_t> damagedSectorsListed(const std::string& imagePath);

}  // namespace zel
