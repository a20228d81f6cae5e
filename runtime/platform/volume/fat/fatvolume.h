#pragma once
// FAT12/FAT16 on a block device, behaving as DOS 3.3 does: next-fit
// allocation, both FAT copies written, directory entries updated on close,
// a fixed root and growing sub-directories, labels in the root.
//
// Metadata sectors (FAT, directories) are cached and written back at the end
// of every directory-changing operation, when a file is closed, on flush()
// and at destruction. File data goes to the device at once. Within an
// operation the writes go in an order that a kill at any moment leaves lost
// clusters at worst, never an entry on free clusters or a shared cluster: a
// chain is on the medium before an entry or a link leads to it, an entry
// lets go of a chain before the FAT frees it (see sectorcache.h).
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "runtime/platform/internals.h"
#include "runtime/platform/volume/fat/blockdevice.h"
#include "runtime/platform/volume/fat/direntry.h"
#include "runtime/platform/volume/fat/fatformat.h"
#include "runtime/platform/volume/fat/fattable.h"
#include "runtime/platform/volume/fat/sectorcache.h"
#include "runtime/platform/volume/volume.h"

namespace zel {

namespace fat {
class FatFile;
}

// The host's local time as (DOS time, DOS date).
std::pair<uint16_t, uint16_t> hostDosDateTime();

class FatVolume final : public Volume {
 public:
  // Mounts the volume whose boot sector is sector 0 of `device`.
  // UnknownMedia for a boot sector whose BPB is not FAT12/FAT16; device
  // errors pass through. `clock` stamps written files (host time if empty).
  static DosResult<std::unique_ptr<FatVolume>> mount(std::unique_ptr<BlockDevice> device, DosClock clock = {});
  // Flushes the caches (errors are lost; call flush() to see them).
  ~FatVolume() override;
  FatVolume(const FatVolume&) = delete;
  FatVolume& operator=(const FatVolume&) = delete;

  void setClock(DosClock clock);
  // The geometry of the mounted volume (re-read after invalidate()).
  const fat::FatGeometry& geometry() const { return geometry_; }
  BlockDevice& device() { return *device_; }

  // Open files keep a pointer to the volume: the volume must outlive them.
  DosResult<std::vector<DirEntry>> listDirectory(const VolumePath& dir) override;
  DosResult<DirEntry> stat(const VolumePath& path) override;
  DosResult<std::unique_ptr<VolumeFile>> open(const VolumePath& path, OpenAccess access) override;
  DosResult<std::unique_ptr<VolumeFile>> create(const VolumePath& path, uint8_t attributes) override;
  DosStatus remove(const VolumePath& path) override;
  DosStatus rename(const VolumePath& from, const VolumePath& to) override;
  DosStatus makeDirectory(const VolumePath& path) override;
  DosStatus setAttributes(const VolumePath& path, uint8_t attributes) override;
  DosResult<DirEntry> label() override;
  DosStatus setLabel(const FcbName& name, uint8_t attributes) override;
  // A boot sector with an extended BPB gets the label (or "NO NAME") in its
  // label field too, as DOS 4.0 on does; a DOS 3.3 boot sector has none.
  DosStatus removeLabel() override;
  DosResult<DiskFree> diskFree() override;
  // Sector 0 is the volume's boot sector. A write flushes and then drops the
  // caches; the next operation mounts the volume again.
  DosStatus readSectors(uint32_t firstSector, std::span<uint8_t> buffer) override;
  DosStatus writeSectors(uint32_t firstSector, std::span<const uint8_t> data) override;
  DosStatus flush() override;
  void invalidate() override;

 private:
  friend class fat::FatFile;

  // Where a directory entry lives: a sector and the entry's byte offset.
  struct Slot {
    uint64_t sector = 0;
    uint32_t offset = 0;
  };
  // A used directory entry found by name.
  struct Found {
    Slot slot;
    DirEntry entry;
    uint32_t firstCluster = 0;
  };
  // A path split into its parent directory (first cluster, 0 for the root)
  // and the entry of its last component, if that exists.
  struct Located {
    uint32_t dirCluster = 0;
    std::optional<Found> found;
  };

  FatVolume(std::unique_ptr<BlockDevice> device, DosClock clock);

  // Mount state.
  DosStatus ensureMounted();
  DosStatus beginChange();
  DosStatus endChange(DosStatus result);
  std::pair<uint16_t, uint16_t> now() const;

  // Directory walk and path resolution (fatdirectory.cpp).
  DosResult<std::vector<uint64_t>> directorySectors(uint32_t dirCluster);
  // Calls visit(slot, raw) (true stops the walk) for each slot up to and
  // including the first end marker. Inline with its visitor: a lookup tests
  // every slot before the one it finds.
  template <typename Visitor>
  DosStatus walkDirectory(uint32_t dirCluster, Visitor&& visit);
  DosResult<std::optional<Found>> findEntry(uint32_t dirCluster, const FcbName& name);
  DosResult<std::optional<Found>> findLabel();
  DosResult<uint32_t> resolveDirectory(const VolumePath& path, size_t components);
  DosResult<Located> locate(const VolumePath& path);
  DosResult<Slot> freeSlot(uint32_t dirCluster);
  DosResult<Slot> growDirectory(uint32_t dirCluster);
  DosStatus writeEntry(const Slot& slot, const DirEntry& entry, uint32_t firstCluster);
  DosStatus markDeleted(const Slot& slot);
  DosStatus initDirectoryCluster(uint32_t cluster, uint32_t parentCluster);
  DosStatus setBootLabel(const FcbName& name);

  std::unique_ptr<BlockDevice> device_;
  DosClock clock_;
  fat::SectorCache cache_;
  fat::FatGeometry geometry_{};
  fat::FatTable table_;
  bool mounted_ = false;
};

template <typename Visitor>
DosStatus FatVolume::walkDirectory(uint32_t dirCluster, Visitor&& visit) {
  auto sectors = directorySectors(dirCluster);
  if (!sectors.ok()) return {sectors.error};
  uint64_t slotLimit = dirCluster == 0 ? geometry_.rootEntries : UINT64_MAX;
  uint64_t slotIndex = 0;
  for (uint64_t n : sectors.value) {
    auto bytes = cache_.read(n);
    if (!bytes.ok()) return {bytes.error};
    for (uint32_t offset = 0; offset < kSectorBytes; offset += dirent::kEntryBytes) {
      if (slotIndex++ >= slotLimit) return {};
      std::span<const uint8_t> raw = bytes.value.subspan(offset, dirent::kEntryBytes);
      if (visit(Slot{n, offset}, raw) || fat::slotKind(raw) == fat::SlotKind::End) return {};
    }
  }
  return {};
}

}  // namespace zel
