#pragma once
// The lower boundary of the FAT driver: a medium of 512-byte sectors.
// Device errors are the DosError values equal to a DOS critical-error code
// plus 13h: WriteProtected, DriveNotReady, CrcError, SectorNotFound,
// GeneralFailure.
#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "base/disklayout.h"
#include "base/doserror.h"
#include "runtime/platform/hostio/fileidentity.h"
#include "runtime/platform/internals.h"

namespace zel {

class BlockDevice {
 public:
  virtual ~BlockDevice();
  // Number of whole sectors on the medium.
  virtual uint64_t sectorCount() const = 0;
  // Reads buffer.size() / 512 sectors starting at `first` (buffer.size() a
  // multiple of 512). SectorNotFound past the end, CrcError on a damaged
  // sector; on failure the buffer content is unspecified.
  virtual DosStatus readSectors(uint64_t first, std::span<uint8_t> buffer) = 0;
  // Writes data.size() / 512 sectors. WriteProtected, SectorNotFound,
  // CrcError as for reads.
  virtual DosStatus writeSectors(uint64_t first, std::span<const uint8_t> data) = 0;
  virtual bool writeProtected() const = 0;
  // Makes earlier writes durable on the medium.
  virtual DosStatus flush() = 0;
  // Looks at the medium again: what others changed since is seen from now on.
  virtual void revalidate() {}
  // True when the medium's files are no longer as this device last read or
  // wrote them: another process wrote, cut, replaced or touched them since.
  // What is cached of the medium is then out of date. One stat of each file.
  virtual bool changedBehind() const { return false; }
};

// An image file. Reads and writes go straight to the file (pread/pwrite), so
// other processes see them at once. A trailing partial sector is ignored.
// changedBehind() tells another process's change of the file from the
// device's own writes (see FileWatch); revalidate() takes the file as it is.
class ImageFileDevice final : public BlockDevice {
 public:
  // Opens `path` read/write, or read-only when `readOnly` or when the file
  // cannot be opened for writing. DriveNotReady when it cannot be opened at
  // all. Sectors in `damagedSectors` fail every read and write with CrcError.
  static DosResult<std::unique_ptr<ImageFileDevice>> open(const std::string& path, bool readOnly,
                                                          std::vector<uint64_t> damagedSectors = {});
  ~ImageFileDevice() override;
  ImageFileDevice(const ImageFileDevice&) = delete;
  ImageFileDevice& operator=(const ImageFileDevice&) = delete;

  uint64_t sectorCount() const override;
  DosStatus readSectors(uint64_t first, std::span<uint8_t> buffer) override;
  DosStatus writeSectors(uint64_t first, std::span<const uint8_t> data) override;
  bool writeProtected() const override { return readOnly_; }
  DosStatus flush() override;
  void revalidate() override;
  bool changedBehind() const override;

 private:
  ImageFileDevice(std::string path, int fd, bool readOnly, std::vector<uint64_t> damagedSectors);
  DosStatus checkRange(uint64_t first, size_t sizeBytes) const;

  std::string path_;
  int fd_ = -1;
  mutable FileWatch watch_;  // the file as this device last saw it
  bool readOnly_ = false;
  std::set<uint64_t> damaged_;
};

// An image held in memory; the vector's size is rounded down to sectors.
class MemoryDevice final : public BlockDevice {
 public:
  explicit MemoryDevice(std::vector<uint8_t> image, bool readOnly = false);
  uint64_t sectorCount() const override { return image_.size() / kSectorBytes; }
  DosStatus readSectors(uint64_t first, std::span<uint8_t> buffer) override;
  DosStatus writeSectors(uint64_t first, std::span<const uint8_t> data) override;
  bool writeProtected() const override { return readOnly_; }
  DosStatus flush() override { return {}; }
  // The image as it stands (for tests to inspect or save).
  const std::vector<uint8_t>& image() const { return image_; }
  std::vector<uint8_t>& image() { return image_; }
  // Sectors that fail reads and writes with CrcError.
  void setDamaged(std::vector<uint64_t> sectors) { damaged_ = {sectors.begin(), sectors.end()}; }
  void setWriteProtected(bool on) { readOnly_ = on; }

 private:
  DosStatus checkRange(uint64_t first, size_t sizeBytes) const;

  std::vector<uint8_t> image_;
  bool readOnly_ = false;
  std::set<uint64_t> damaged_;
};

// A window of `count` sectors from `offset` onto another device (a partition).
// Sectors outside the window are SectorNotFound.
class PartitionDevice final : public BlockDevice {
 public:
  PartitionDevice(std::unique_ptr<BlockDevice> base, uint64_t offset, uint64_t count);
  uint64_t sectorCount() const override { return count_; }
  DosStatus readSectors(uint64_t first, std::span<uint8_t> buffer) override;
  DosStatus writeSectors(uint64_t first, std::span<const uint8_t> data) override;
  bool writeProtected() const override { return base_->writeProtected(); }
  DosStatus flush() override { return base_->flush(); }
  void revalidate() override { base_->revalidate(); }
  bool changedBehind() const override { return base_->changedBehind(); }

 private:
  bool inside(uint64_t first, size_t sizeBytes) const;

  std::unique_ptr<BlockDevice> base_;
  uint64_t offset_ = 0;
  uint64_t count_ = 0;
};

// Opens a hard-disk image: either a whole FAT volume (boot sector at 0) or a
// disk with an MBR, whose first FAT partition (types 01h, 04h, 06h, 0Eh) is
// returned as a PartitionDevice. DriveNotReady when the file cannot be
// opened, UnknownMedia when sector 0 is neither.
DosResult<std::unique_ptr<BlockDevice>> openHardDiskImage(const std::string& path, bool readOnly);

// Test hook (fault injection), off unless set. With ZELUT_KILL_AFTER_WRITES=N
// (N >= 1) in the environment, read once per process, the process raises
// SIGKILL on itself right before its N-th write reaches a FAT volume's medium.
// Each writeSectors call counts as one write, whatever its length: a kill
// falls between two calls, as a kill -9 does between two pwrite() calls of a
// few sectors within a page. The FAT driver puts sectors into one call only
// where each of them may reach the medium without the others (a file's data,
// the metadata between two points of order, see sectorcache.h), so that a
// kill within a long call, which the kernel may let through between pages,
// leaves what a kill between calls would (but for a FAT12 entry that
// straddles the boundary of two pages). FatVolume::mount puts the
// counter between the volume and its device while the hook is armed, for
// every kind of medium.
namespace testhook {
// Arms the hook from now on, as the variable does (for tests that fork).
void killBeforeWrite(uint64_t n);
// `device` itself, or a counting window onto it while the hook is armed.
std::unique_ptr<BlockDevice> withWriteKill(std::unique_ptr<BlockDevice> device);
}  // namespace testhook

}  // namespace zel
