#include "runtime/platform/volume/fat/fattable.h"

namespace zel::fat {

// Entry access --------------------------------------------------------------

DosResult<uint8_t> FatTable::byteAt(uint32_t offset) {
  auto sector = cache_->read(geometry_->fatStart + offset / kSectorBytes);
  if (!sector.ok()) return DosFailure{sector.error};
  return {DosError::None, sector.value[offset % kSectorBytes]};
}

DosStatus FatTable::setByte(uint32_t offset, uint8_t value) {
  auto sector = cache_->modify(geometry_->fatStart + offset / kSectorBytes);
  if (!sector.ok()) return {sector.error};
  sector.value[offset % kSectorBytes] = value;
  return {};
}

DosResult<uint32_t> FatTable::get(uint32_t cluster) {
  if (cluster >= geometry_->clusterCount + kFirstDataCluster) {
    return DosFailure{DosError::GeneralFailure};
  }
  // FAT12 packs two entries in three bytes; an entry may straddle sectors.
  bool fat12 = geometry_->kind == FatKind::Fat12;
  uint32_t offset = fat12 ? cluster + cluster / 2 : cluster * 2;
  uint32_t pair = 0;
  if (offset % kSectorBytes != kSectorBytes - 1) {  // both bytes in one sector
    auto sector = cache_->read(geometry_->fatStart + offset / kSectorBytes);
    if (!sector.ok()) return DosFailure{sector.error};
    pair = load16(sector.value, offset % kSectorBytes);
  } else {
    auto low = byteAt(offset);
    if (!low.ok()) return DosFailure{low.error};
    auto high = byteAt(offset + 1);
    if (!high.ok()) return DosFailure{high.error};
    pair = low.value | uint32_t{high.value} << 8;
  }
  if (!fat12) return {DosError::None, pair};
  return {DosError::None, (cluster & 1) ? pair >> 4 : pair & 0xFFF};
}

DosStatus FatTable::put(uint32_t cluster, uint32_t value) {
  if (cluster >= geometry_->clusterCount + kFirstDataCluster) return {DosError::GeneralFailure};
  bool fat12 = geometry_->kind == FatKind::Fat12;
  if (uint32_t offset = fat12 ? cluster + cluster / 2 : cluster * 2; offset % kSectorBytes != kSectorBytes - 1) {
    // Both bytes in one sector (always for FAT16).
    auto sector = cache_->modify(geometry_->fatStart + offset / kSectorBytes);
    if (!sector.ok()) return {sector.error};
    uint32_t at = offset % kSectorBytes;
    uint32_t pair = value;
    if (fat12) {
      uint32_t old = load16(sector.value, at);
      value &= 0xFFF;
      pair = (cluster & 1) ? (old & 0x000F) | value << 4 : (old & 0xF000) | value;
    }
    store16(sector.value, at, static_cast<uint16_t>(pair));
    return {};
  }
  // A FAT12 entry across two sectors (both become dirty: one flush writes
  // them in one run).
  uint32_t offset = cluster + cluster / 2;
  auto low = byteAt(offset);
  if (!low.ok()) return {low.error};
  auto high = byteAt(offset + 1);
  if (!high.ok()) return {high.error};
  value &= 0xFFF;
  uint32_t pair = low.value | uint32_t{high.value} << 8;
  pair = (cluster & 1) ? (pair & 0x000F) | value << 4 : (pair & 0xF000) | value;
  if (DosStatus s = setByte(offset, static_cast<uint8_t>(pair)); !s.ok()) return s;
  return setByte(offset + 1, static_cast<uint8_t>(pair >> 8));
}

Link FatTable::classify(uint32_t value) const {
  uint32_t endFrom = geometry_->kind == FatKind::Fat12 ? 0xFF0 : 0xFFF0;
  if (value == 0) return Link::Free;
  if (value >= endFrom) return Link::End;
  return geometry_->validCluster(value) ? Link::Next : Link::Invalid;
}

uint32_t FatTable::endMark() const { return geometry_->kind == FatKind::Fat12 ? 0xFFF : 0xFFFF; }

// Chains --------------------------------------------------------------------

DosResult<uint32_t> FatTable::next(uint32_t cluster) {
  if (!geometry_->validCluster(cluster)) return DosFailure{DosError::GeneralFailure};
  auto entry = get(cluster);
  if (!entry.ok()) return entry;
  switch (classify(entry.value)) {
    case Link::Next:
      return entry;
    case Link::End:
      return {DosError::None, 0};
    default:
      return DosFailure{DosError::GeneralFailure};
  }
}

DosResult<std::vector<uint32_t>> FatTable::chain(uint32_t first) {
  using Result = DosResult<std::vector<uint32_t>>;
  Result result;
  if (first == 0) return result;
  // A chain longer than the clusters there are runs in a loop.
  for (uint32_t cluster = first; cluster != 0;) {
    if (!geometry_->validCluster(cluster) || result.value.size() >= geometry_->clusterCount) {
      return DosFailure{DosError::GeneralFailure};
    }
    result.value.push_back(cluster);
    auto link = next(cluster);
    if (!link.ok()) return DosFailure{link.error};
    cluster = link.value;
  }
  return result;
}

DosResult<uint32_t> FatTable::findFree() {
  uint32_t count = geometry_->clusterCount;
  uint32_t start = lastAllocated_ + 1;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t cluster = kFirstDataCluster + (start - kFirstDataCluster + i) % count;
    auto entry = get(cluster);
    if (!entry.ok()) return entry;
    if (entry.value == 0) return {DosError::None, cluster};
  }
  return {DosError::None, 0};
}

DosResult<uint32_t> FatTable::allocate(uint32_t previous) {
  auto found = findFree();
  if (!found.ok() || found.value == 0) return found;
  if (DosStatus s = put(found.value, endMark()); !s.ok()) return DosFailure{s.error};
  if (previous != 0) {
    if (DosStatus s = put(previous, found.value); !s.ok()) return DosFailure{s.error};
  }
  lastAllocated_ = found.value;
  return found;
}

DosStatus FatTable::freeChain(uint32_t first) {
  uint32_t cluster = first;
  // Freed entries read as 0, so even a looping chain ends here.
  for (uint32_t i = 0; i <= geometry_->clusterCount && geometry_->validCluster(cluster); ++i) {
    auto entry = get(cluster);
    if (!entry.ok()) return {entry.error};
    if (entry.value == 0) return {};
    if (DosStatus s = put(cluster, 0); !s.ok()) return s;
    if (classify(entry.value) != Link::Next) return {};
    cluster = entry.value;
  }
  return {};
}

DosResult<uint32_t> FatTable::countFree() {
  uint32_t free = 0;
  for (uint32_t c = kFirstDataCluster; c < geometry_->clusterCount + kFirstDataCluster; ++c) {
    auto entry = get(c);
    if (!entry.ok()) return entry;
    if (entry.value == 0) ++free;
  }
  return {DosError::None, free};
}

}  // namespace zel::fat
