#include "runtime/platform/dos/fat/sectorcache.h"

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
  slot.value->dirty = true;
  return {DosError::None, slot.value->bytes};
}

std::span<uint8_t> SectorCache::overwrite(uint64_t n) {
  Slot& slot = sectors_[n];
  slot.bytes.fill(0);
  slot.dirty = true;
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

DosStatus SectorCache::writeOut(uint64_t n, const Slot& slot) {
  if (DosStatus s = device_->writeSectors(n, slot.bytes); !s.ok()) return s;
  if (n < mirrorFirst_ || n >= mirrorFirst_ + mirrorCount_) return {};
  for (uint32_t copy = 1; copy <= mirrorCopies_; ++copy) {
    if (DosStatus s = device_->writeSectors(n + copy * mirrorStride_, slot.bytes); !s.ok()) return s;
  }
  return {};
}

DosStatus SectorCache::flush() {
  DosStatus first;
  for (auto& [n, slot] : sectors_) {
    if (!slot.dirty) continue;
    DosStatus s = writeOut(n, slot);
    if (s.ok()) {
      slot.dirty = false;
    } else if (first.ok()) {
      first = s;
    }
  }
  return first;
}

DosStatus SectorCache::trim() {
  if (sectors_.size() <= kLimitSectors) return {};
  DosStatus s = flush();
  std::erase_if(sectors_, [](const auto& item) { return !item.second.dirty; });
  return s;
}

}  // namespace zel::fat
