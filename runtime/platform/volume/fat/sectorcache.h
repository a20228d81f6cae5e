#pragma once
// A write-back cache of metadata sectors (FAT and directories) over a block
// device. Dirty sectors reach the device on flush(); sectors of the mirrored
// range (the first FAT copy) are also written to each further copy.
//
// The order of writes is the caller's: flush() is the only point where dirty
// sectors reach the device, so an operation that needs one change on the
// medium before another (a directory entry let go of a chain before the FAT
// frees it, a new chain complete before an entry or a link points at it)
// flushes between the two. Between such points, the dirty sectors must be
// safe to reach the medium in any order, and any of them alone: a flush
// writes them, and each one's further FAT copies, in ascending order of
// their place on the medium, each run of adjacent ones in one call (a FAT12
// entry that straddles two sectors is never half written). A run also takes
// in a short gap of sectors whose content the cache knows to be the
// medium's (clean cached sectors, sectors of the first FAT copy read in for
// it, and further FAT copies last written from a clean cached first copy):
// those are written unchanged, and one call replaces a call for each side of
// the gap.
#include <array>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "runtime/platform/internals.h"
#include "runtime/platform/volume/fat/blockdevice.h"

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

  // Writes every dirty sector (and its mirrors) as described above. The first
  // error is returned; sectors that failed stay dirty.
  DosStatus flush();
  // Forgets every sector, dirty or not.
  void drop() {
    sectors_.clear();
    dirty_.clear();
    inStep_.clear();
  }
  // Keeps the cache bounded: when it holds more than its limit, flushes and
  // drops it. Call only between operations (it invalidates spans).
  DosStatus trim();

 private:
  struct Slot {
    std::array<uint8_t, kSectorBytes> bytes{};
    bool dirty = false;
  };
  static constexpr size_t kLimitSectors = 1024;
  static constexpr uint64_t kMostGapSectors = 16;

  // One sector on its way to the medium: a dirty one or one of its further
  // FAT copies (`dirty` indexes dirty_), or an unchanged one in a gap.
  struct Outgoing {
    uint64_t n;
    const uint8_t* bytes;
    size_t dirty;
  };
  static constexpr size_t kGap = SIZE_MAX;

  // A dirty sector; slots keep their place in the map until drop() or
  // trim(), which erases clean ones only.
  struct Dirty {
    uint64_t n;
    Slot* slot;
  };

  DosResult<Slot*> load(uint64_t n);
  void markDirty(uint64_t n, Slot& slot) {
    if (slot.dirty) return;
    slot.dirty = true;
    dirty_.push_back({n, &slot});
  }
  bool mirrored(uint64_t n) const { return n >= mirrorFirst_ && n < mirrorFirst_ + mirrorCount_; }
  // Sector n as the medium holds it, when the cache knows it; else null.
  const uint8_t* known(uint64_t n) const;
  // The dirty sectors and their further copies, in ascending order.
  std::vector<Outgoing> outgoing() const;
  // Fills gaps between out[at..) so that it ends at the returned index: a
  // run of adjacent sectors, gaps included, for one call. A gap in the first
  // FAT copy that is not cached is read in.
  size_t extendRun(std::vector<Outgoing>& out, size_t at);
  // Writes out[at..end) (adjacent sectors) in one call.
  DosStatus writeRun(const std::vector<Outgoing>& out, size_t at, size_t end);

  BlockDevice* device_ = nullptr;
  std::unordered_map<uint64_t, Slot> sectors_;
  std::vector<Dirty> dirty_;  // the dirty sectors, in no order
  std::vector<uint8_t> run_;  // a run of sectors on its way out
  // First-copy sectors whose further copies were last written from their
  // cached content: while clean, the copies hold it too.
  std::unordered_set<uint64_t> inStep_;
  uint64_t mirrorFirst_ = 0;
  uint64_t mirrorCount_ = 0;
  uint32_t mirrorCopies_ = 0;
  uint64_t mirrorStride_ = 0;
};

}  // namespace zel::fat
