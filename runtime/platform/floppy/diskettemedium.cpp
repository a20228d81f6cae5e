#include "runtime/platform/floppy/diskettemedium.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace zel {
namespace {

constexpr uint8_t kSizeCode512 = 2;

bool writeAll(int fd, const uint8_t* data, size_t sizeBytes, off_t offset) {
  for (size_t done = 0; done < sizeBytes;) {
    ssize_t n = ::pwrite(fd, data + done, sizeBytes - done, offset + static_cast<off_t>(done));
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool readAll(int fd, uint8_t* data, size_t sizeBytes, off_t offset) {
  for (size_t done = 0; done < sizeBytes;) {
    ssize_t n = ::pread(fd, data + done, sizeBytes - done, offset + static_cast<off_t>(done));
    if (n < 0) return false;
    if (n == 0) {  // a sparse end that was never written reads as zeros
      std::fill(data + done, data + sizeBytes, 0);
      return true;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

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

bool DisketteMedium::FileState::operator==(const FileState& other) const {
  return imageExists == other.imageExists && imageInode == other.imageInode && imageBytes == other.imageBytes &&
         sidecarExists == other.sidecarExists && sidecarInode == other.sidecarInode &&
         sidecarBytes == other.sidecarBytes && sidecarModified.tv_sec == other.sidecarModified.tv_sec &&
         sidecarModified.tv_nsec == other.sidecarModified.tv_nsec;
}

DisketteMedium::DisketteMedium(std::string imagePath, bool writeProtected)
    : imagePath_(std::move(imagePath)), writeProtected_(writeProtected), protectRequested_(writeProtected) {
  std::vector<uint64_t> damaged = damagedSectorsListed(imagePath_);
  damaged_ = {damaged.begin(), damaged.end()};
}

DisketteMedium::~DisketteMedium() {
  flush();
  unmapImage();
  if (fd_ >= 0) ::close(fd_);
}

// The file's size is looked at on every transfer (one fstat), so a file cut
// short by someone else is never touched past its end; a transfer reaching
// past the end (a format growing the file) gets no mapping.
uint8_t* DisketteMedium::mappedImage(uint64_t endBytes) {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return nullptr;
  auto sizeBytes = static_cast<size_t>(st.st_size);
  if (endBytes > sizeBytes) return nullptr;
  if (image_ && sizeBytes == imageBytes_) return image_;
  unmapImage();
  if (sizeBytes == 0) return nullptr;
  int protection = writeProtected_ ? PROT_READ : PROT_READ | PROT_WRITE;
  void* memory = ::mmap(nullptr, sizeBytes, protection, MAP_SHARED, fd_, 0);
  if (memory == MAP_FAILED) return nullptr;
  image_ = static_cast<uint8_t*>(memory);
  imageBytes_ = sizeBytes;
  return image_;
}

void DisketteMedium::unmapImage() {
  if (image_) ::munmap(image_, imageBytes_);
  image_ = nullptr;
  imageBytes_ = 0;
}

// Small transfers (directory and FAT sectors, small files) are copies through
// the mapping; large ones go to the file in one call, which costs less than
// the page faults of a first touch.
constexpr size_t kMappedTransferLimitBytes = 8192;

bool DisketteMedium::readBytes(uint8_t* data, size_t sizeBytes, uint64_t offset) {
  uint8_t* image = sizeBytes < kMappedTransferLimitBytes ? mappedImage(offset + sizeBytes) : nullptr;
  if (image) {
    std::memcpy(data, image + offset, sizeBytes);
    return true;
  }
  return readAll(fd_, data, sizeBytes, static_cast<off_t>(offset));
}

bool DisketteMedium::writeBytes(const uint8_t* data, size_t sizeBytes, uint64_t offset) {
  uint8_t* image =
      writeProtected_ || sizeBytes >= kMappedTransferLimitBytes ? nullptr : mappedImage(offset + sizeBytes);
  if (image) {
    std::memcpy(image + offset, data, sizeBytes);
    return true;
  }
  return writeAll(fd_, data, sizeBytes, static_cast<off_t>(offset));  // the file grows
}

DosStatus DisketteMedium::flush() {
  if (!mapChanged_) return {};
  if (!map_.save(imagePath_)) return {DosError::WriteFault};
  mapChanged_ = false;
  files_ = currentFiles();
  return {};
}

std::unique_ptr<DisketteMedium> DisketteMedium::open(const std::string& imagePath, bool writeProtected) {
  std::unique_ptr<DisketteMedium> medium(new DisketteMedium(imagePath, writeProtected));
  medium->files_.imageExists = true;  // differs from any real state: the first refresh reads everything
  medium->refresh();
  return medium;
}

DisketteMedium::FileState DisketteMedium::currentFiles() const {
  FileState state;
  struct stat st {};
  if (::stat(imagePath_.c_str(), &st) == 0) {
    state.imageExists = true;
    state.imageInode = st.st_ino;
    state.imageBytes = st.st_size;
  }
  if (::stat(TrackMap::sidecarPath(imagePath_).c_str(), &st) == 0) {
    state.sidecarExists = true;
    state.sidecarInode = st.st_ino;
    state.sidecarBytes = st.st_size;
    state.sidecarModified = st.st_mtim;
  }
  return state;
}

bool DisketteMedium::openImage(bool create) {
  unmapImage();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  int flags = O_CLOEXEC | (create ? O_CREAT : 0);
  if (!protectRequested_) fd_ = ::open(imagePath_.c_str(), O_RDWR | flags, 0644);
  writeProtected_ = protectRequested_ || fd_ < 0;
  if (fd_ < 0) fd_ = ::open(imagePath_.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  fdInode_ = fd_ >= 0 && ::fstat(fd_, &st) == 0 ? st.st_ino : 0;
  return fd_ >= 0;
}

void DisketteMedium::refresh() {
  FileState now = currentFiles();
  if (now == files_) return;
  if (!now.imageExists) {
    unmapImage();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    writeProtected_ = protectRequested_;
  } else if (fd_ < 0 || fdInode_ != now.imageInode) {
    openImage(false);
  }
  map_ = now.imageExists ? TrackMap::load(imagePath_, static_cast<uint64_t>(now.imageBytes)) : TrackMap();
  files_ = now;
}

const TrackMap& DisketteMedium::trackMap() { return map_; }

uint64_t DisketteMedium::sectorCount() const { return map_.sectorCount(); }

bool DisketteMedium::trackDamaged(uint8_t cylinder, uint8_t head) const {
  uint64_t first = map_.trackOffsetBytes(cylinder, head) / kSectorBytes;
  auto it = damaged_.lower_bound(first);
  return it != damaged_.end() && *it < first + map_.sectorsPerTrack();
}

bool DisketteMedium::writeTrackData(uint8_t cylinder, uint8_t head, uint8_t fillByte) {
  std::vector<uint8_t> track(size_t{map_.sectorsPerTrack()} * kSectorBytes, fillByte);
  return writeBytes(track.data(), track.size(), map_.trackOffsetBytes(cylinder, head));
}

DisketteStatus DisketteMedium::formatTrack(const TrackFormat& format) {
  if (writeProtected_) return DisketteStatus::WriteProtected;
  if (format.ids.empty() || format.heads == 0 || format.heads > 2) return DisketteStatus::BadCommand;
  if (fd_ < 0 && !openImage(true)) return DisketteStatus::NotReady;
  if (writeProtected_) return DisketteStatus::WriteProtected;
  auto count = static_cast<uint8_t>(std::min<size_t>(format.ids.size(), 255));
  bool newGeometry = !map_.formatted() || (format.cylinder == 0 && count != map_.sectorsPerTrack());
  if (newGeometry) {
    unmapImage();
    if (::ftruncate(fd_, 0) != 0) return DisketteStatus::NotReady;
    map_.startGeometry(count, format.heads, format.cylinders);
  }
  if (format.cylinder >= map_.cylinders()) return DisketteStatus::SeekFailed;
  if (format.head >= map_.heads()) return DisketteStatus::BadCommand;
  if (!writeTrackData(format.cylinder, format.head, format.fillByte)) return DisketteStatus::NotReady;
  bool wasComplete = map_.complete();
  map_.setTrack(format.cylinder, format.head, sectorMaskOf(format, map_.sectorsPerTrack()));
  bool completed = !wasComplete && map_.complete();
  if (completed && ::ftruncate(fd_, static_cast<off_t>(map_.imageBytes())) != 0) return DisketteStatus::NotReady;
  mapChanged_ = mapChanged_ || !wasComplete || !map_.complete();
  // A new geometry or an image just completed changes what the files say at once.
  if ((newGeometry || completed) && !flush().ok()) return DisketteStatus::NotReady;
  return trackDamaged(format.cylinder, format.head) ? DisketteStatus::CrcError : DisketteStatus::Ok;
}

DosStatus DisketteMedium::checkSpan(uint64_t first, size_t sizeBytes, bool writing) {
  if (sizeBytes % kSectorBytes != 0) return {DosError::GeneralFailure};
  if (writing && writeProtected_) return {DosError::WriteProtected};
  uint64_t count = sizeBytes / kSectorBytes;
  for (uint64_t sector = first; sector < first + count; ++sector)
    if (!map_.hasSector(sector)) return {DosError::SectorNotFound};
  auto damaged = damaged_.lower_bound(first);
  if (damaged != damaged_.end() && *damaged < first + count) return {DosError::CrcError};
  return {};
}

DosStatus DisketteMedium::readSectors(uint64_t first, std::span<uint8_t> buffer) {
  if (DosStatus s = checkSpan(first, buffer.size(), false); !s.ok()) return s;
  if (!readBytes(buffer.data(), buffer.size(), first * kSectorBytes))
    return {DosError::GeneralFailure};
  return {};
}

DosStatus DisketteMedium::writeSectors(uint64_t first, std::span<const uint8_t> data) {
  if (DosStatus s = checkSpan(first, data.size(), true); !s.ok()) return s;
  if (!writeBytes(data.data(), data.size(), first * kSectorBytes))
    return {DosError::GeneralFailure};
  return {};
}

}  // namespace zel
