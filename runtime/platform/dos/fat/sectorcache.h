#pragma once
// A write-back cache of metadata sectors (FAT and directories) over a block
// device. Dirty sectors reach the device on flush(); sectors of the mirrored
// range (the first FAT copy) are also written to each further copy.
#include "runtime/platform/internals.h"

#include <array>
#include <cstdint>
#include <span>
#include <unordered_map>

#include "runtime/platform/dos/fat/blockdevice.h"

namespace zel::fat {

class SectorCache {
 public:
  // `device` must outlive the cache.
  explicit SectorCache(BlockDevice& device) : device_(&device) {}

  // Sectors [first, first + count) are mirrored to `copies` further ranges,
  // each `stride` sectors after the previous one.
  void setMirror(uint64_t first, uint64_t count, uint32_t copies, uint64_t stride);

  // The cached content of sector n, read from the device on a miss. The span
  // stays valid until trim() or drop(); device errors pass through.
  DosResult<std::span<uint8_t>> read(uint64_t n);
  // As read(), and marks the sector dirty; the caller changes it in place.
  DosResult<std::span<uint8_t>> modify(uint64_t n);
  // A sector the caller overwrites completely: no device read; zero-filled.
  std::span<uint8_t> overwrite(uint64_t n);

  // Data-sector access that bypasses the cache but stays coherent with it:
  // reads see cached content, writes update cached copies.
  DosStatus readDirect(uint64_t first, std::span<uint8_t> buffer);
  DosStatus writeDirect(uint64_t first, std::span<const uint8_t> data);

  // Writes every dirty sector (and its mirrors). The first error is returned;
  // sectors that failed stay dirty.
  DosStatus flush();
  // Forgets every sector, dirty or not.
  void drop() { sectors_.clear(); }
  // Keeps the cache bounded: when it holds more than its limit, flushes and
  // drops it. Call only between operations (it invalidates spans).
  DosStatus trim();

 private:
  struct Slot {
    std::array<uint8_t, kSectorBytes> bytes{};
    bool dirty = false;
  };
  static constexpr size_t kLimitSectors = 1024;

  DosResult<Slot*> load(uint64_t n);
  DosStatus writeOut(uint64_t n, const Slot& slot);

  BlockDevice* device_ = nullptr;
  std::unordered_map<uint64_t, Slot> sectors_;
  uint64_t mirrorFirst_ = 0;
  uint64_t mirrorCount_ = 0;
  uint32_t mirrorCopies_ = 0;
  uint64_t mirrorStride_ = 0;
};

}  // namespace zel::fat
