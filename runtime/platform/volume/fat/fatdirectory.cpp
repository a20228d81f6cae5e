// FatVolume: directory walking, path resolution and entry updates.
#include "runtime/platform/volume/fat/direntry.h"
#include "runtime/platform/volume/fat/fatvolume.h"

namespace zel {

using fat::SlotKind;
using fat::slotKind;

DosResult<std::vector<uint64_t>> FatVolume::directorySectors(uint32_t dirCluster) {
  DosResult<std::vector<uint64_t>> result;
  if (dirCluster == 0) {
    result.value.reserve(geometry_.rootSectors);
    for (uint32_t i = 0; i < geometry_.rootSectors; ++i) result.value.push_back(geometry_.rootStart + i);
    return result;
  }
  auto clusters = table_.chain(dirCluster);
  if (!clusters.ok()) return DosFailure{clusters.error};
  result.value.reserve(clusters.value.size() * geometry_.sectorsPerCluster);
  for (uint32_t cluster : clusters.value) {
    uint64_t first = geometry_.clusterSector(cluster);
    for (uint32_t i = 0; i < geometry_.sectorsPerCluster; ++i) result.value.push_back(first + i);
  }
  return result;
}

DosResult<std::optional<FatVolume::Found>> FatVolume::findEntry(uint32_t dirCluster, const FcbName& name) {
  DosResult<std::optional<Found>> result;
  DosStatus walked = walkDirectory(dirCluster, [&](const Slot& slot, std::span<const uint8_t> raw) {
    if (!fat::holdsName(raw, name) || slotKind(raw) != SlotKind::Used) return false;
    result.value = Found{slot, fat::decodeEntry(raw), fat::entryCluster(raw)};
    return true;
  });
  if (!walked.ok()) return DosFailure{walked.error};
  return result;
}

DosResult<std::optional<FatVolume::Found>> FatVolume::findLabel() {
  DosResult<std::optional<Found>> result;
  DosStatus walked = walkDirectory(0, [&](const Slot& slot, std::span<const uint8_t> raw) {
    if (slotKind(raw) != SlotKind::Label) return false;
    result.value = Found{slot, fat::decodeEntry(raw), 0};
    return true;
  });
  if (!walked.ok()) return DosFailure{walked.error};
  return result;
}

DosResult<uint32_t> FatVolume::resolveDirectory(const VolumePath& path, size_t components) {
  uint32_t cluster = 0;
  for (size_t i = 0; i < components; ++i) {
    auto found = findEntry(cluster, path[i]);
    if (!found.ok()) return DosFailure{found.error};
    if (!found.value || !(found.value->entry.attributes & attr::kDirectory) ||
        !geometry_.validCluster(found.value->firstCluster)) {
      return DosFailure{DosError::PathNotFound};
    }
    cluster = found.value->firstCluster;
  }
  return {DosError::None, cluster};
}

DosResult<FatVolume::Located> FatVolume::locate(const VolumePath& path) {
  if (path.empty()) return DosFailure{DosError::PathNotFound};
  auto dir = resolveDirectory(path, path.size() - 1);
  if (!dir.ok()) return DosFailure{dir.error};
  auto found = findEntry(dir.value, path.back());
  if (!found.ok()) return DosFailure{found.error};
  return {DosError::None, Located{dir.value, found.value}};
}

DosResult<FatVolume::Slot> FatVolume::freeSlot(uint32_t dirCluster) {
  std::optional<Slot> free;
  DosStatus walked = walkDirectory(dirCluster, [&](const Slot& slot, std::span<const uint8_t> raw) {
    SlotKind kind = slotKind(raw);
    if (kind != SlotKind::End && kind != SlotKind::Deleted) return false;
    free = slot;
    return true;
  });
  if (!walked.ok()) return DosFailure{walked.error};
  if (free) return {DosError::None, *free};
  if (dirCluster == 0) return DosFailure{DosError::AccessDenied};
  return growDirectory(dirCluster);
}

DosResult<FatVolume::Slot> FatVolume::growDirectory(uint32_t dirCluster) {
  auto clusters = table_.chain(dirCluster);
  if (!clusters.ok()) return DosFailure{clusters.error};
  auto added = table_.allocate(0);
  if (!added.ok()) return DosFailure{added.error};
  if (added.value == 0) return DosFailure{DosError::AccessDenied};
  uint64_t first = geometry_.clusterSector(added.value);
  for (uint32_t i = 0; i < geometry_.sectorsPerCluster; ++i) cache_.overwrite(first + i);
  // The cluster is empty and ends its chain on the medium before the
  // directory's last cluster leads to it.
  if (DosStatus s = cache_.flush(); !s.ok()) return DosFailure{s.error};
  if (DosStatus s = table_.put(clusters.value.back(), added.value); !s.ok()) return DosFailure{s.error};
  return {DosError::None, Slot{first, 0}};
}

DosStatus FatVolume::writeEntry(const Slot& slot, const DirEntry& entry, uint32_t firstCluster) {
  auto bytes = cache_.modify(slot.sector);
  if (!bytes.ok()) return {bytes.error};
  fat::encodeEntry(bytes.value.subspan(slot.offset, dirent::kEntryBytes), entry, firstCluster);
  return {};
}

DosStatus FatVolume::markDeleted(const Slot& slot) {
  auto bytes = cache_.modify(slot.sector);
  if (!bytes.ok()) return {bytes.error};
  bytes.value[slot.offset + dirent::kName] = dirent::kDeletedMarker;
  return {};
}

DosStatus FatVolume::initDirectoryCluster(uint32_t cluster, uint32_t parentCluster) {
  uint64_t first = geometry_.clusterSector(cluster);
  std::span<uint8_t> head = cache_.overwrite(first);
  for (uint32_t i = 1; i < geometry_.sectorsPerCluster; ++i) cache_.overwrite(first + i);
  auto [time, date] = now();
  DirEntry dot{FcbName{'.', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '}, attr::kDirectory, time, date, 0};
  fat::encodeEntry(head.subspan(0, dirent::kEntryBytes), dot, cluster);
  dot.name[1] = '.';
  fat::encodeEntry(head.subspan(dirent::kEntryBytes, dirent::kEntryBytes), dot, parentCluster);
  return {};
}

}  // namespace zel
