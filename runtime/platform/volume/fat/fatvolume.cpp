// FatVolume: mounting and the public operations.
#include "runtime/platform/volume/fat/fatvolume.h"

#include <algorithm>
#include <ctime>

#include "runtime/platform/volume/fat/direntry.h"
#include "runtime/platform/volume/fat/fatfile.h"

namespace zel {

using fat::SlotKind;

std::pair<uint16_t, uint16_t> hostDosDateTime() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  int year = tm.tm_year + 1900 < 1980 ? 0 : tm.tm_year + 1900 - 1980;
  auto time = static_cast<uint16_t>(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
  auto date = static_cast<uint16_t>(year << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
  return {time, date};
}

// Mount state ------------------------------------------------------------------

FatVolume::FatVolume(std::unique_ptr<BlockDevice> device, DosClock clock)
    : device_(std::move(device)), clock_(std::move(clock)), cache_(*device_), table_(cache_, geometry_) {}

FatVolume::~FatVolume() { cache_.flush().ignore(); }  // the last try: flush() reported before

DosResult<std::unique_ptr<FatVolume>> FatVolume::mount(std::unique_ptr<BlockDevice> device, DosClock clock) {
  if (!device) return DosFailure{DosError::DriveNotReady};
  device = testhook::withWriteKill(std::move(device));
  std::unique_ptr<FatVolume> volume(new FatVolume(std::move(device), std::move(clock)));
  if (DosStatus s = volume->ensureMounted(); !s.ok()) {
    return DosFailure{s.error};
  }
  return {DosError::None, std::move(volume)};
}

void FatVolume::setClock(DosClock clock) { clock_ = std::move(clock); }

std::pair<uint16_t, uint16_t> FatVolume::now() const { return clock_ ? clock_() : hostDosDateTime(); }

DosStatus FatVolume::ensureMounted() {
  if (mounted_) return cache_.trim();
  std::array<uint8_t, kSectorBytes> boot{};
  if (DosStatus s = device_->readSectors(0, boot); !s.ok()) return s;
  auto geometry = fat::parseBootSector(boot);
  if (!geometry.ok()) return {geometry.error};
  geometry_ = geometry.value;
  cache_.drop();
  cache_.setMirror(geometry_.fatStart, geometry_.sectorsPerFat, geometry_.fatCount - 1, geometry_.sectorsPerFat);
  table_ = fat::FatTable(cache_, geometry_);
  mounted_ = true;
  return {};
}

// Starts an operation that changes the volume.
DosStatus FatVolume::beginChange() {
  if (DosStatus s = ensureMounted(); !s.ok()) return s;
  if (device_->writeProtected()) return {DosError::WriteProtected};
  return {};
}

// Ends a changing operation: its metadata goes to the device.
DosStatus FatVolume::endChange(DosStatus result) {
  DosStatus flushed = cache_.flush();
  return result.ok() ? flushed : result;
}

DosStatus FatVolume::flush() {
  if (DosStatus s = cache_.flush(); !s.ok()) return s;
  return device_->flush();
}

void FatVolume::invalidate() {
  cache_.drop();
  device_->revalidate();
  mounted_ = false;
}

// Queries ---------------------------------------------------------------------------

DosResult<std::vector<DirEntry>> FatVolume::listDirectory(const VolumePath& dir) {
  if (DosStatus s = ensureMounted(); !s.ok()) return DosFailure{s.error};
  auto cluster = resolveDirectory(dir, dir.size());
  if (!cluster.ok()) return DosFailure{cluster.error};
  DosResult<std::vector<DirEntry>> result;
  DosStatus walked = walkDirectory(cluster.value, [&](const Slot&, std::span<const uint8_t> raw) {
    SlotKind kind = fat::slotKind(raw);
    if (kind == SlotKind::Used || kind == SlotKind::Label) result.value.push_back(fat::decodeEntry(raw));
    return false;
  });
  if (!walked.ok()) return DosFailure{walked.error};
  return result;
}

DosResult<DirEntry> FatVolume::stat(const VolumePath& path) {
  if (DosStatus s = ensureMounted(); !s.ok()) return DosFailure{s.error};
  if (path.empty()) {
    DirEntry root;
    root.name.fill(' ');
    root.attributes = attr::kDirectory;
    return {DosError::None, root};
  }
  auto located = locate(path);
  if (!located.ok()) return DosFailure{located.error};
  if (!located.value.found) return DosFailure{DosError::FileNotFound};
  return {DosError::None, located.value.found->entry};
}

DosResult<DirEntry> FatVolume::label() {
  if (DosStatus s = ensureMounted(); !s.ok()) return DosFailure{s.error};
  auto found = findLabel();
  if (!found.ok()) return DosFailure{found.error};
  if (!found.value) return DosFailure{DosError::FileNotFound};
  return {DosError::None, found.value->entry};
}

DosResult<DiskFree> FatVolume::diskFree() {
  if (DosStatus s = ensureMounted(); !s.ok()) return DosFailure{s.error};
  auto free = table_.countFree();
  if (!free.ok()) return DosFailure{free.error};
  DiskFree result;
  result.sectorsPerCluster = static_cast<uint16_t>(geometry_.sectorsPerCluster);
  result.freeClusters = static_cast<uint16_t>(free.value);
  result.bytesPerSector = kSectorBytes;
  result.totalClusters = static_cast<uint16_t>(geometry_.clusterCount);
  return {DosError::None, result};
}

// Files -------------------------------------------------------------------------

DosResult<std::unique_ptr<VolumeFile>> FatVolume::open(const VolumePath& path, OpenAccess access) {
  using Result = DosResult<std::unique_ptr<VolumeFile>>;
  if (DosStatus s = ensureMounted(); !s.ok()) return DosFailure{s.error};
  auto located = locate(path);
  if (!located.ok()) return DosFailure{located.error};
  const std::optional<Found>& found = located.value.found;
  if (!found) return DosFailure{DosError::FileNotFound};
  if (found->entry.attributes & attr::kDirectory) {
    return DosFailure{DosError::AccessDenied};
  }
  if (access != OpenAccess::Read) {
    if (device_->writeProtected()) return DosFailure{DosError::WriteProtected};
    if (found->entry.attributes & attr::kReadOnly) {
      return DosFailure{DosError::AccessDenied};
    }
  }
  return Result{DosError::None,
                std::make_unique<fat::FatFile>(*this, found->slot, found->entry, found->firstCluster, access, false)};
}

DosResult<std::unique_ptr<VolumeFile>> FatVolume::create(const VolumePath& path, uint8_t attributes) {
  using Result = DosResult<std::unique_ptr<VolumeFile>>;
  auto fail = [](DosError e) { return DosFailure{e}; };
  if (DosStatus s = beginChange(); !s.ok()) return fail(s.error);
  auto located = locate(path);
  if (!located.ok()) return fail(located.error);
  constexpr uint8_t kBlocking = attr::kDirectory | attr::kVolumeLabel | attr::kReadOnly;
  DirEntry entry;
  entry.name = path.back();
  entry.attributes = attributes & ~(attr::kDirectory | attr::kVolumeLabel);
  std::tie(entry.time, entry.date) = now();
  Slot slot;
  DosStatus written;
  if (const auto& found = located.value.found) {
    if (found->entry.attributes & kBlocking) return fail(DosError::AccessDenied);
    // Truncated: the entry lets go of the old chain on the medium before
    // the FAT frees it.
    slot = found->slot;
    written = writeEntry(slot, entry, 0);
    if (written.ok()) written = cache_.flush();
    if (written.ok()) written = table_.freeChain(found->firstCluster);
  } else {
    auto free = freeSlot(located.value.dirCluster);
    if (!free.ok()) return fail(endChange({free.error}).error);
    slot = free.value;
    written = writeEntry(slot, entry, 0);
  }
  written = endChange(written);
  if (!written.ok()) return fail(written.error);
  return Result{DosError::None, std::make_unique<fat::FatFile>(*this, slot, entry, 0, OpenAccess::ReadWrite, true)};
}

DosStatus FatVolume::remove(const VolumePath& path) {
  if (DosStatus s = beginChange(); !s.ok()) return s;
  auto located = locate(path);
  if (!located.ok()) return {located.error};
  const auto& found = located.value.found;
  if (!found) return {DosError::FileNotFound};
  if (found->entry.attributes & (attr::kDirectory | attr::kReadOnly)) return {DosError::AccessDenied};
  // The deleted entry reaches the medium before the FAT frees its chain: a
  // kill in between leaves lost clusters, never an entry on free ones.
  DosStatus s = markDeleted(found->slot);
  if (s.ok()) s = cache_.flush();
  if (s.ok()) s = table_.freeChain(found->firstCluster);
  return endChange(s);
}

// Directory changes --------------------------------------------------------------

DosStatus FatVolume::rename(const VolumePath& from, const VolumePath& to) {
  if (DosStatus s = beginChange(); !s.ok()) return s;
  auto source = locate(from);
  if (!source.ok()) return {source.error};
  if (!source.value.found) return {DosError::FileNotFound};
  auto target = locate(to);
  if (!target.ok()) return {target.error};
  if (target.value.found) return {DosError::AccessDenied};
  Found moved = *source.value.found;
  moved.entry.name = to.back();
  if (source.value.dirCluster == target.value.dirCluster) {
    return endChange(writeEntry(moved.slot, moved.entry, moved.firstCluster));
  }
  // Moving to another directory: files only, as a directory's ".." would change.
  if (moved.entry.attributes & attr::kDirectory) return {DosError::AccessDenied};
  auto slot = freeSlot(target.value.dirCluster);
  if (!slot.ok()) return endChange({slot.error});
  // The old entry goes first: a kill between the two writes leaves the
  // file's clusters lost, never two entries sharing them.
  DosStatus s = markDeleted(moved.slot);
  if (s.ok()) s = cache_.flush();
  if (s.ok()) s = writeEntry(slot.value, moved.entry, moved.firstCluster);
  return endChange(s);
}

DosStatus FatVolume::makeDirectory(const VolumePath& path) {
  if (DosStatus s = beginChange(); !s.ok()) return s;
  if (path.empty()) return {DosError::AccessDenied};  // the root exists
  auto located = locate(path);
  if (!located.ok()) return {located.error};
  if (located.value.found) return {DosError::AccessDenied};
  auto cluster = table_.allocate(0);
  if (!cluster.ok()) return endChange({cluster.error});
  if (cluster.value == 0) return {DosError::AccessDenied};
  auto slot = freeSlot(located.value.dirCluster);
  if (!slot.ok()) {
    table_.freeChain(cluster.value).ignore();  // a cluster not freed is lost space, never a cross-link
    return endChange({slot.error});
  }
  DirEntry entry;
  entry.name = path.back();
  entry.attributes = attr::kDirectory;
  std::tie(entry.time, entry.date) = now();
  // The new directory's cluster, its FAT entry and its content reach the
  // medium before the entry that points at it.
  DosStatus s = initDirectoryCluster(cluster.value, located.value.dirCluster);
  if (s.ok()) s = cache_.flush();
  if (s.ok()) s = writeEntry(slot.value, entry, cluster.value);
  return endChange(s);
}

DosStatus FatVolume::setAttributes(const VolumePath& path, uint8_t attributes) {
  if (DosStatus s = beginChange(); !s.ok()) return s;
  if (attributes & (attr::kDirectory | attr::kVolumeLabel)) return {DosError::AccessDenied};
  auto located = locate(path);
  if (!located.ok()) return {located.error};
  if (!located.value.found) return {DosError::FileNotFound};
  Found found = *located.value.found;
  found.entry.attributes = static_cast<uint8_t>(attributes | (found.entry.attributes & attr::kDirectory));
  return endChange(writeEntry(found.slot, found.entry, found.firstCluster));
}

DosStatus FatVolume::setLabel(const FcbName& name, uint8_t attributes) {
  if (DosStatus s = beginChange(); !s.ok()) return s;
  auto found = findLabel();
  if (!found.ok()) return {found.error};
  Slot slot;
  if (found.value) {
    slot = found.value->slot;
  } else {
    auto free = freeSlot(0);
    if (!free.ok()) return {free.error};
    slot = free.value;
  }
  DirEntry entry;
  entry.name = name;
  entry.attributes = static_cast<uint8_t>(attr::kVolumeLabel | (attributes & attr::kArchive));
  std::tie(entry.time, entry.date) = now();
  // The root's entry, the label DOS reads, goes first: a kill before the
  // boot sector's copy leaves that copy behind, as fsck.fat can mend.
  DosStatus s = writeEntry(slot, entry, 0);
  if (s.ok()) s = cache_.flush();
  if (s.ok()) s = setBootLabel(name);
  return endChange(s);
}

DosStatus FatVolume::removeLabel() {
  if (DosStatus s = beginChange(); !s.ok()) return s;
  auto found = findLabel();
  if (!found.ok()) return {found.error};
  if (!found.value) return {DosError::FileNotFound};
  DosStatus s = markDeleted(found.value->slot);
  if (s.ok()) s = cache_.flush();  // the root first, as in setLabel()
  if (s.ok()) s = setBootLabel(fat::kNoName);
  return endChange(s);
}

DosStatus FatVolume::setBootLabel(const FcbName& name) {
  auto boot = cache_.read(0);
  if (!boot.ok()) return {boot.error};
  if (boot.value[bpb::kExtSignature] != bpb::kExtSignatureValue) return {};
  auto changed = cache_.modify(0);
  if (!changed.ok()) return {changed.error};
  std::copy(name.begin(), name.end(), changed.value.begin() + bpb::kExtLabel);
  return {};
}

// Absolute sectors ----------------------------------------------------------------

DosStatus FatVolume::readSectors(uint32_t firstSector, std::span<uint8_t> buffer) {
  if (buffer.size() % kSectorBytes != 0) return {DosError::GeneralFailure};
  return cache_.readDirect(firstSector, buffer);
}

DosStatus FatVolume::writeSectors(uint32_t firstSector, std::span<const uint8_t> data) {
  if (data.size() % kSectorBytes != 0) return {DosError::GeneralFailure};
  if (DosStatus s = cache_.flush(); !s.ok()) return s;
  DosStatus written = device_->writeSectors(firstSector, data);
  // The sectors may be the boot sector, a FAT or a directory: everything
  // cached is read anew. The medium itself is as this write left it, so it
  // is not looked at again as after another process's change.
  cache_.drop();
  mounted_ = false;
  return written;
}

}  // namespace zel
