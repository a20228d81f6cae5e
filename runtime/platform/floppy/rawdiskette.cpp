#include "runtime/platform/floppy/rawdiskette.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "runtime/platform/hostio/atomicfile.h"
#include "runtime/platform/hostio/positionalio.h"

namespace zel {
namespace {

constexpr uint8_t kSizeCode512 = 2;

// The sectors that the address fields give track (cylinder, head).
uint32_t sectorMaskOf(const TrackFormat& format, uint8_t sectorsPerTrack) {
  uint32_t mask = 0;
  for (const SectorId& id : format.ids) {
    bool here = id.cylinder == format.cylinder && id.head == format.head && id.sizeCode == kSizeCode512;
    if (here && id.sector >= 1 && id.sector <= sectorsPerTrack) mask |= 1u << (id.sector - 1);
  }
  return mask;
}

}  // namespace

std::vector<uint64_t> damagedSectorsListed(const std::string& imagePath) {
  std::ifstream file(imagePath + ".bad");
  std::vector<uint64_t> sectors;
  for (std::string line; std::getline(file, line);) {
    std::istringstream words(line.substr(0, line.find('#')));
    for (uint64_t sector = 0; words >> sector;) sectors.push_back(sector);
  }
  return sectors;
}

RawDiskette::RawDiskette(std::string imagePath, bool writeProtected)
    : imagePath_(std::move(imagePath)),
      writeProtected_(writeProtected),
      protectRequested_(writeProtected),
      mapFile_(imagePath_) {}

RawDiskette::~RawDiskette() {
  flush().ignore();  // a track map that cannot be written leaves the image as its size says
  if (fd_ >= 0) ::close(fd_);
}

// Transfers are plain reads and writes of the file, never a mapping of it:
// a file that another process cuts short or that cannot get its blocks (a
// full file system) then fails the one transfer instead of the program.
bool RawDiskette::readBytes(uint8_t* data, size_t sizeBytes, uint64_t offset) {
  return fd_ >= 0 && readWholeAt(fd_, data, sizeBytes, static_cast<off_t>(offset));
}

bool RawDiskette::writeBytes(const uint8_t* data, size_t sizeBytes, uint64_t offset) {
  bool written = fd_ >= 0 && writeWholeAt(fd_, data, sizeBytes, static_cast<off_t>(offset));  // the file may grow
  wrote();
  if (!written) fileBytes_.reset();  // a part may be there
  if (fileBytes_) fileBytes_ = std::max(*fileBytes_, offset + sizeBytes);
  return written;
}

void RawDiskette::cut(uint64_t sizeBytes) {
  bool cut = ::ftruncate(fd_, static_cast<off_t>(sizeBytes)) == 0;
  wrote();
  fileBytes_ = cut ? std::optional<uint64_t>(sizeBytes) : std::nullopt;
}

// A change of the image of the medium's own (see FileWatch).
void RawDiskette::wrote() { imageWatch_.wrote(); }

// The image alone, one stat: its track map and list of damaged sectors
// change with it or by hand, and are looked at again at each revalidate().
bool RawDiskette::changedBehind() const { return imageWatch_.changedBehind(FileIdentity::ofPath(imagePath_)); }

DosStatus RawDiskette::flush() {
  if (!mapChanged_) return {};
  TrackMapFile::Outcome outcome = mapFile_.write(map_, fileBytes_);
  if (outcome == TrackMapFile::Outcome::Failed) return {DosError::WriteFault};
  mapChanged_ = false;
  if (outcome == TrackMapFile::Outcome::Written)
    files_.sidecar = FileIdentity::ofPath(TrackMap::sidecarPath(imagePath_));
  return {};
}

std::unique_ptr<RawDiskette> RawDiskette::open(const std::string& imagePath, bool writeProtected) {
  std::unique_ptr<RawDiskette> medium(new RawDiskette(imagePath, writeProtected));
  medium->firstLook_ = true;
  medium->refresh();
  return medium;
}

RawDiskette::FileState RawDiskette::currentFiles() const {
  return {FileIdentity::ofPath(imagePath_), FileIdentity::ofPath(TrackMap::sidecarPath(imagePath_)),
          FileIdentity::ofPath(imagePath_ + ".bad")};
}

bool RawDiskette::openImage(bool create) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  fileBytes_.reset();
  int flags = O_CLOEXEC | (create ? O_CREAT : 0);
  if (!protectRequested_) fd_ = ::open(imagePath_.c_str(), O_RDWR | flags, 0644);
  writeProtected_ = protectRequested_ || fd_ < 0;
  if (fd_ < 0) fd_ = ::open(imagePath_.c_str(), O_RDONLY | O_CLOEXEC);
  fdFile_ = fd_ >= 0 ? FileIdentity::ofDescriptor(fd_) : FileIdentity{};
  return fd_ >= 0;
}

void RawDiskette::refresh() {
  FileState now = currentFiles();
  bool imageChanged = imageWatch_.changedBehind(now.image);
  if (!firstLook_ && !imageChanged && now.sidecar == files_.sidecar && now.damaged == files_.damaged) return;
  firstLook_ = false;
  if (!now.image.exists) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    fdFile_ = {};
    writeProtected_ = protectRequested_;
  } else if (fd_ < 0 || !fdFile_.sameFile(now.image)) {
    openImage(false);
  }
  map_ = now.image.exists ? TrackMap::load(imagePath_, static_cast<uint64_t>(now.image.sizeBytes)) : TrackMap();
  mapFile_.forget();
  fileBytes_.reset();
  std::vector<uint64_t> damaged = damagedSectorsListed(imagePath_);
  damaged_ = {damaged.begin(), damaged.end()};
  files_ = now;
  imageWatch_.saw(now.image);
}

const TrackMap& RawDiskette::trackMap() { return map_; }

uint64_t RawDiskette::sectorCount() const { return map_.sectorCount(); }

bool RawDiskette::trackDamaged(uint8_t cylinder, uint8_t head) const {
  uint64_t first = map_.trackOffsetBytes(cylinder, head) / kSectorBytes;
  auto it = damaged_.lower_bound(first);
  return it != damaged_.end() && *it < first + map_.sectorsPerTrack();
}

bool RawDiskette::writeTrackData(uint8_t cylinder, uint8_t head, uint8_t fillByte) {
  std::vector<uint8_t> track(size_t{map_.sectorsPerTrack()} * kSectorBytes, fillByte);
  return writeBytes(track.data(), track.size(), map_.trackOffsetBytes(cylinder, head));
}

// Whether the image is a diskette of the geometry that `format` lays down
// with `count` sectors a track. A file of another size read without a track
// map (a part of a diskette, or no diskette at all) is not, whatever its
// size made of it.
bool RawDiskette::holdsGeometry(const TrackFormat& format, uint8_t count) const {
  return map_.sectorsPerTrack() == count && map_.heads() == format.heads && map_.cylinders() == format.cylinders;
}

DisketteStatus RawDiskette::formatTrack(const TrackFormat& format) {
  if (writeProtected_) return DisketteStatus::WriteProtected;
  if (format.ids.empty() || format.heads == 0 || format.heads > 2) return DisketteStatus::BadCommand;
  if (fd_ < 0) {
    if (!openImage(true)) return DisketteStatus::NotReady;
    imageWatch_.saw(fdFile_);  // the image made now is the medium's own
  }
  if (writeProtected_) return DisketteStatus::WriteProtected;
  auto count = static_cast<uint8_t>(std::min<size_t>(format.ids.size(), 255));
  bool newGeometry = !map_.formatted() || (format.cylinder == 0 && !holdsGeometry(format, count));
  // A format begins at its first track: the track maps that formats killed
  // in the middle of writing one left beside the image go.
  if (format.cylinder == 0 && format.head == 0) removeLeftoverTemporaries(TrackMap::sidecarPath(imagePath_));
  if (newGeometry) {
    cut(0);
    if (!fileBytes_) return DisketteStatus::NotReady;
    map_.startGeometry(count, format.heads, format.cylinders);
  }
  if (format.cylinder >= map_.cylinders()) return DisketteStatus::SeekFailed;
  if (format.head >= map_.heads()) return DisketteStatus::BadCommand;
  bool wasComplete = map_.complete();
  TrackMap before = map_;
  map_.setTrack(format.cylinder, format.head, sectorMaskOf(format, map_.sectorsPerTrack()));
  bool completed = !wasComplete && map_.complete();
  // The files say what the track holds before its bytes change, so that
  // whatever ends the process (a signal, kill -9) they are never behind the
  // image: ahead by this one track at most. A completed image gets its full
  // size before its track map goes.
  if (completed) {
    cut(map_.imageBytes());
    if (!fileBytes_) return DisketteStatus::NotReady;
  }
  mapChanged_ = mapChanged_ || !wasComplete || !map_.complete();
  if (!flush().ok()) return DisketteStatus::NotReady;
  if (!writeTrackData(format.cylinder, format.head, format.fillByte)) {
    map_ = before;  // the track as it was, in the files too where they take it
    mapChanged_ = true;
    flush().ignore();  // a map that cannot be written either keeps the track listed: ahead, never behind
    return DisketteStatus::NotReady;
  }
  return trackDamaged(format.cylinder, format.head) ? DisketteStatus::CrcError : DisketteStatus::Ok;
}

DosStatus RawDiskette::checkSpan(uint64_t first, size_t sizeBytes, bool writing) {
  if (sizeBytes % kSectorBytes != 0) return {DosError::GeneralFailure};
  if (writing && writeProtected_) return {DosError::WriteProtected};
  uint64_t count = sizeBytes / kSectorBytes;
  for (uint64_t sector = first; sector < first + count; ++sector)
    if (!map_.hasSector(sector)) return {DosError::SectorNotFound};
  auto damaged = damaged_.lower_bound(first);
  if (damaged != damaged_.end() && *damaged < first + count) return {DosError::CrcError};
  return {};
}

DosStatus RawDiskette::readSectors(uint64_t first, std::span<uint8_t> buffer) {
  if (DosStatus s = checkSpan(first, buffer.size(), false); !s.ok()) return s;
  if (!readBytes(buffer.data(), buffer.size(), first * kSectorBytes)) return {DosError::SectorNotFound};
  return {};
}

DosStatus RawDiskette::writeSectors(uint64_t first, std::span<const uint8_t> data) {
  if (DosStatus s = checkSpan(first, data.size(), true); !s.ok()) return s;
  if (!writeBytes(data.data(), data.size(), first * kSectorBytes)) return {DosError::WriteFault};
  return {};
}

}  // namespace zel
