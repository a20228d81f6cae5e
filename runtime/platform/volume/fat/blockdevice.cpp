#include "runtime/platform/volume/fat/blockdevice.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "runtime/platform/volume/fat/fatformat.h"

namespace zel {

BlockDevice::~BlockDevice() = default;

namespace {

// Whether a damaged sector lies within [first, first + count).
bool touchesDamaged(const std::set<uint64_t>& damaged, uint64_t first, uint64_t count) {
  auto it = damaged.lower_bound(first);
  return it != damaged.end() && *it < first + count;
}

DosStatus checkSpan(uint64_t first, size_t sizeBytes, uint64_t sectorCount, const std::set<uint64_t>& damaged) {
  uint64_t count = sizeBytes / kSectorBytes;
  if (sizeBytes % kSectorBytes != 0) return {DosError::GeneralFailure};
  if (first > sectorCount || count > sectorCount - first) return {DosError::SectorNotFound};
  if (touchesDamaged(damaged, first, count)) return {DosError::CrcError};
  return {};
}

}  // namespace

// ImageFileDevice ---------------------------------------------------------

ImageFileDevice::ImageFileDevice(std::string path, int fd, bool readOnly, std::vector<uint64_t> damagedSectors)
    : path_(std::move(path)), fd_(fd), readOnly_(readOnly), damaged_(damagedSectors.begin(), damagedSectors.end()) {
  watch_.saw(FileIdentity::ofDescriptor(fd));
}

ImageFileDevice::~ImageFileDevice() {
  if (fd_ >= 0) ::close(fd_);
}

DosResult<std::unique_ptr<ImageFileDevice>> ImageFileDevice::open(const std::string& path, bool readOnly,
                                                                  std::vector<uint64_t> damagedSectors) {
  int fd = readOnly ? -1 : ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    readOnly = true;
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  }
  if (fd < 0) return DosFailure{DosError::DriveNotReady};
  return {DosError::None,
          std::unique_ptr<ImageFileDevice>(new ImageFileDevice(path, fd, readOnly, std::move(damagedSectors)))};
}

uint64_t ImageFileDevice::sectorCount() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return 0;
  return static_cast<uint64_t>(st.st_size) / kSectorBytes;
}

DosStatus ImageFileDevice::checkRange(uint64_t first, size_t sizeBytes) const {
  return checkSpan(first, sizeBytes, sectorCount(), damaged_);
}

// A read needs no size check: past the file's end pread reads nothing,
// which is SectorNotFound as for a range beyond the image. Only sectors
// whose offset a file could have are asked for.
DosStatus ImageFileDevice::readSectors(uint64_t first, std::span<uint8_t> buffer) {
  constexpr uint64_t kSectorsAFileCanHold = uint64_t{INT64_MAX} / kSectorBytes;
  if (DosStatus s = checkSpan(first, buffer.size(), kSectorsAFileCanHold, damaged_); !s.ok()) return s;
  size_t done = 0;
  while (done < buffer.size()) {
    ssize_t n =
        ::pread(fd_, buffer.data() + done, buffer.size() - done, static_cast<off_t>(first * kSectorBytes + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return {n == 0 ? DosError::SectorNotFound : DosError::ReadFault};
    done += static_cast<size_t>(n);
  }
  return {};
}

DosStatus ImageFileDevice::writeSectors(uint64_t first, std::span<const uint8_t> data) {
  if (readOnly_) return {DosError::WriteProtected};
  if (DosStatus s = checkRange(first, data.size()); !s.ok()) return s;
  size_t done = 0;
  DosStatus result;
  while (done < data.size()) {
    ssize_t n = ::pwrite(fd_, data.data() + done, data.size() - done, static_cast<off_t>(first * kSectorBytes + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      result = {DosError::WriteFault};  // a full file system, a file-size limit, an I/O error
      break;
    }
    done += static_cast<size_t>(n);
  }
  watch_.wrote();
  return result;
}

void ImageFileDevice::revalidate() { watch_.saw(FileIdentity::ofDescriptor(fd_)); }

bool ImageFileDevice::changedBehind() const { return watch_.changedBehind(FileIdentity::ofPath(path_)); }

DosStatus ImageFileDevice::flush() {
  // pwrite makes data visible to every reader of the file at once; durability
  // against a host crash is not needed for an image.
  return {};
}

// MemoryDevice ------------------------------------------------------------

MemoryDevice::MemoryDevice(std::vector<uint8_t> image, bool readOnly) : image_(std::move(image)), readOnly_(readOnly) {}

DosStatus MemoryDevice::checkRange(uint64_t first, size_t sizeBytes) const {
  return checkSpan(first, sizeBytes, sectorCount(), damaged_);
}

DosStatus MemoryDevice::readSectors(uint64_t first, std::span<uint8_t> buffer) {
  if (DosStatus s = checkRange(first, buffer.size()); !s.ok()) return s;
  std::memcpy(buffer.data(), image_.data() + first * kSectorBytes, buffer.size());
  return {};
}

DosStatus MemoryDevice::writeSectors(uint64_t first, std::span<const uint8_t> data) {
  if (readOnly_) return {DosError::WriteProtected};
  if (DosStatus s = checkRange(first, data.size()); !s.ok()) return s;
  std::memcpy(image_.data() + first * kSectorBytes, data.data(), data.size());
  return {};
}

// PartitionDevice ---------------------------------------------------------

PartitionDevice::PartitionDevice(std::unique_ptr<BlockDevice> base, uint64_t offset, uint64_t count)
    : base_(std::move(base)), offset_(offset), count_(count) {}

bool PartitionDevice::inside(uint64_t first, size_t sizeBytes) const {
  uint64_t count = sizeBytes / kSectorBytes;
  return first <= count_ && count <= count_ - first;
}

DosStatus PartitionDevice::readSectors(uint64_t first, std::span<uint8_t> buffer) {
  if (!inside(first, buffer.size())) return {DosError::SectorNotFound};
  return base_->readSectors(offset_ + first, buffer);
}

DosStatus PartitionDevice::writeSectors(uint64_t first, std::span<const uint8_t> data) {
  if (!inside(first, data.size())) return {DosError::SectorNotFound};
  return base_->writeSectors(offset_ + first, data);
}

// Hard-disk images ----------------------------------------------------------

namespace {

constexpr std::array<uint8_t, 4> kFatPartitionTypes = {0x01, 0x04, 0x06, 0x0E};

struct PartitionWindow {
  uint64_t first = 0;
  uint64_t count = 0;
};

// The first FAT partition in an MBR, or count 0 when there is none.
PartitionWindow firstFatPartition(std::span<const uint8_t> sector) {
  if (load16(sector, mbr::kSignature) != 0xAA55) return {};
  for (size_t i = 0; i < 4; ++i) {
    auto entry = sector.subspan(mbr::kTable + i * mbr::kEntryBytes, mbr::kEntryBytes);
    uint8_t type = entry[mbr::kType];
    if (std::find(kFatPartitionTypes.begin(), kFatPartitionTypes.end(), type) == kFatPartitionTypes.end()) {
      continue;
    }
    PartitionWindow w{load32(entry, mbr::kFirstLba), load32(entry, mbr::kSectorCount)};
    if (w.first != 0 && w.count != 0) return w;
  }
  return {};
}

}  // namespace

DosResult<std::unique_ptr<BlockDevice>> openHardDiskImage(const std::string& path, bool readOnly) {
  using Result = DosResult<std::unique_ptr<BlockDevice>>;
  auto opened = ImageFileDevice::open(path, readOnly);
  if (!opened.ok()) return DosFailure{opened.error};
  std::array<uint8_t, kSectorBytes> sector{};
  if (DosStatus s = opened.value->readSectors(0, sector); !s.ok()) {
    return DosFailure{s.error};
  }
  if (fat::parseBootSector(sector).ok()) return Result{DosError::None, std::move(opened.value)};
  PartitionWindow w = firstFatPartition(sector);
  if (w.count == 0) return DosFailure{DosError::UnknownMedia};
  return Result{DosError::None, std::make_unique<PartitionDevice>(std::move(opened.value), w.first, w.count)};
}

// Test hook -------------------------------------------------------------------

namespace testhook {
namespace {

// Writes left before the kill; 0: the hook is off.
uint64_t& writesLeft() {
  static uint64_t left = [] {
    const char* text = std::getenv("ZELUT_KILL_AFTER_WRITES");
    return text ? std::strtoull(text, nullptr, 10) : 0;
  }();
  return left;
}

class WriteKillDevice final : public BlockDevice {
 public:
  explicit WriteKillDevice(std::unique_ptr<BlockDevice> base) : base_(std::move(base)) {}
  uint64_t sectorCount() const override { return base_->sectorCount(); }
  DosStatus readSectors(uint64_t first, std::span<uint8_t> buffer) override {
    return base_->readSectors(first, buffer);
  }
  DosStatus writeSectors(uint64_t first, std::span<const uint8_t> data) override {
    if (uint64_t& left = writesLeft(); left != 0 && --left == 0) ::raise(SIGKILL);
    return base_->writeSectors(first, data);
  }
  bool writeProtected() const override { return base_->writeProtected(); }
  DosStatus flush() override { return base_->flush(); }
  void revalidate() override { base_->revalidate(); }
  bool changedBehind() const override { return base_->changedBehind(); }

 private:
  std::unique_ptr<BlockDevice> base_;
};

}  // namespace

void killBeforeWrite(uint64_t n) { writesLeft() = n; }

std::unique_ptr<BlockDevice> withWriteKill(std::unique_ptr<BlockDevice> device) {
  if (writesLeft() == 0 || !device) return device;
  return std::make_unique<WriteKillDevice>(std::move(device));
}

}  // namespace testhook

}  // namespace zel
