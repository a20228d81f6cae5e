#include "runtime/platform/volume/fat/sectorcache.h"

#include <algorithm>
#include <cstring>

namespace zel::fat {

void SectorCache::setMirror(uint64_t first, uint64_t count, uint32_t copies, uint64_t stride) {
  mirrorFirst_ = first;
  mirrorCount_ = count;
  mirrorCopies_ = copies;
  mirrorStride_ = stride;
}

DosResult<SectorCache::Slot*> SectorCache::load(uint64_t n) {
  if (auto it = sectors_.find(n); it != sectors_.end()) return {DosError::None, &it->second};
  Slot slot;
  if (DosStatus s = device_->readSectors(n, slot.bytes); !s.ok()) return DosFailure{s.error};
  return {DosError::None, &sectors_.emplace(n, slot).first->second};
}

DosResult<std::span<uint8_t>> SectorCache::read(uint64_t n) {
  auto slot = load(n);
  if (!slot.ok()) return DosFailure{slot.error};
  return {DosError::None, slot.value->bytes};
}

DosResult<std::span<uint8_t>> SectorCache::modify(uint64_t n) {
  auto slot = load(n);
  if (!slot.ok()) return DosFailure{slot.error};
  markDirty(n, *slot.value);
  return {DosError::None, slot.value->bytes};
}

std::span<uint8_t> SectorCache::overwrite(uint64_t n) {
  Slot& slot = sectors_[n];
  slot.bytes.fill(0);
  markDirty(n, slot);
  return slot.bytes;
}

DosStatus SectorCache::readDirect(uint64_t first, std::span<uint8_t> buffer) {
  if (DosStatus s = device_->readSectors(first, buffer); !s.ok()) return s;
  if (sectors_.empty()) return {};
  for (size_t i = 0; i * kSectorBytes < buffer.size(); ++i) {
    if (auto it = sectors_.find(first + i); it != sectors_.end()) {
      std::memcpy(buffer.data() + i * kSectorBytes, it->second.bytes.data(), kSectorBytes);
    }
  }
  return {};
}

DosStatus SectorCache::writeDirect(uint64_t first, std::span<const uint8_t> data) {
  if (DosStatus s = device_->writeSectors(first, data); !s.ok()) return s;
  if (sectors_.empty()) return {};
  for (size_t i = 0; i * kSectorBytes < data.size(); ++i) {
    if (auto it = sectors_.find(first + i); it != sectors_.end()) {
      std::memcpy(it->second.bytes.data(), data.data() + i * kSectorBytes, kSectorBytes);
    }
  }
  return {};
}

DosStatus SectorCache::writeRun(const Dirty* run, size_t count) {
  std::span<const uint8_t> data = run[0].slot->bytes;
  if (count > 1) {
    run_.resize(count * kSectorBytes);
    for (size_t i = 0; i < count; ++i)
      std::memcpy(run_.data() + i * kSectorBytes, run[i].slot->bytes.data(), kSectorBytes);
    data = run_;
  }
  uint64_t first = run[0].n;
  if (DosStatus s = device_->writeSectors(first, data); !s.ok()) return s;
  if (!mirrored(first)) return {};
  for (uint32_t copy = 1; copy <= mirrorCopies_; ++copy) {
    if (DosStatus s = device_->writeSectors(first + copy * mirrorStride_, data); !s.ok()) return s;
  }
  return {};
}

DosStatus SectorCache::flush() {
  if (dirty_.empty()) return {};
  std::sort(dirty_.begin(), dirty_.end(), [](const Dirty& a, const Dirty& b) { return a.n < b.n; });
  DosStatus firstError;
  size_t kept = 0;  // sectors that failed move to the front and stay dirty
  auto settle = [&](size_t index, DosStatus s) {
    if (s.ok()) {
      dirty_[index].slot->dirty = false;
      return;
    }
    if (firstError.ok()) firstError = s;
    dirty_[kept++] = dirty_[index];
  };
  for (size_t at = 0; at < dirty_.size();) {
    // A run: adjacent sectors, all in the mirrored range or all outside it.
    bool inMirror = mirrored(dirty_[at].n);
    size_t end = at + 1;
    while (end < dirty_.size() && dirty_[end].n == dirty_[end - 1].n + 1 && mirrored(dirty_[end].n) == inMirror) ++end;
    DosStatus s = writeRun(&dirty_[at], end - at);
    // A damaged sector fails the whole run: the others go one by one.
    for (size_t i = at; i < end; ++i) settle(i, s.ok() || end - at == 1 ? s : writeRun(&dirty_[i], 1));
    at = end;
  }
  dirty_.resize(kept);
  return firstError;
}

DosStatus SectorCache::trim() {
  if (sectors_.size() <= kLimitSectors) return {};
  DosStatus s = flush();
  std::erase_if(sectors_, [](const auto& item) { return !item.second.dirty; });
  return s;
}

}  // namespace zel::fat
