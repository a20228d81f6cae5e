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
  // Sectors of the FAT written past the cache: its copies may differ now.
  if (first < mirrorFirst_ + (mirrorCopies_ + 1) * mirrorStride_ && first + data.size() / kSectorBytes > mirrorFirst_)
    inStep_.clear();
  if (DosStatus s = device_->writeSectors(first, data); !s.ok()) return s;
  if (sectors_.empty()) return {};
  for (size_t i = 0; i * kSectorBytes < data.size(); ++i) {
    if (auto it = sectors_.find(first + i); it != sectors_.end()) {
      std::memcpy(it->second.bytes.data(), data.data() + i * kSectorBytes, kSectorBytes);
    }
  }
  return {};
}

const uint8_t* SectorCache::known(uint64_t n) const {
  uint64_t copiesEnd = mirrorFirst_ + mirrorCopies_ * mirrorStride_ + mirrorCount_;
  if (mirrorCopies_ != 0 && n >= mirrorFirst_ + mirrorStride_ && n < copiesEnd &&
      (n - mirrorFirst_) % mirrorStride_ < mirrorCount_) {
    uint64_t first = mirrorFirst_ + (n - mirrorFirst_) % mirrorStride_;
    auto it = sectors_.find(first);
    bool same = it != sectors_.end() && !it->second.dirty && inStep_.contains(first);
    return same ? it->second.bytes.data() : nullptr;
  }
  auto it = sectors_.find(n);
  return it != sectors_.end() && !it->second.dirty ? it->second.bytes.data() : nullptr;
}

std::vector<SectorCache::Outgoing> SectorCache::outgoing() const {
  std::vector<Outgoing> out;
  for (size_t index = 0; index < dirty_.size(); ++index) {
    const Dirty& dirty = dirty_[index];
    out.push_back({dirty.n, dirty.slot->bytes.data(), index});
    if (!mirrored(dirty.n)) continue;
    for (uint32_t copy = 1; copy <= mirrorCopies_; ++copy)
      out.push_back({dirty.n + copy * mirrorStride_, dirty.slot->bytes.data(), index});
  }
  std::stable_sort(out.begin(), out.end(), [](const Outgoing& a, const Outgoing& b) { return a.n < b.n; });
  return out;
}

size_t SectorCache::extendRun(std::vector<Outgoing>& out, size_t at) {
  size_t end = at + 1;
  while (end < out.size()) {
    uint64_t last = out[end - 1].n, next = out[end].n;
    if (next == last + 1) {
      ++end;
      continue;
    }
    if (next <= last || next - last - 1 > kMostGapSectors) break;
    std::vector<Outgoing> gap;
    for (uint64_t n = last + 1; n < next; ++n) {
      const uint8_t* bytes = known(n);
      // A sector of the first FAT copy is read in: it stays cached, so that
      // the next flush of the FAT is one call too.
      if (!bytes && mirrored(n) && !sectors_.contains(n)) {
        auto loaded = load(n);
        if (loaded.ok()) bytes = loaded.value->bytes.data();
      }
      if (!bytes) return end;
      gap.push_back({n, bytes, kGap});
    }
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(end), gap.begin(), gap.end());
    end += gap.size();
  }
  return end;
}

DosStatus SectorCache::writeRun(const std::vector<Outgoing>& out, size_t at, size_t end) {
  if (end - at == 1) return device_->writeSectors(out[at].n, std::span<const uint8_t>(out[at].bytes, kSectorBytes));
  run_.resize((end - at) * kSectorBytes);
  for (size_t index = at; index < end; ++index)
    std::memcpy(run_.data() + (index - at) * kSectorBytes, out[index].bytes, kSectorBytes);
  return device_->writeSectors(out[at].n, run_);
}

DosStatus SectorCache::flush() {
  if (dirty_.empty()) return {};
  std::sort(dirty_.begin(), dirty_.end(), [](const Dirty& a, const Dirty& b) { return a.n < b.n; });
  std::vector<Outgoing> out = outgoing();
  std::vector<bool> failed(dirty_.size(), false);
  DosStatus firstError;
  auto note = [&](size_t index, DosStatus s) {
    if (s.ok()) return;
    if (firstError.ok()) firstError = s;
    failed[out[index].dirty] = true;
  };
  for (size_t at = 0; at < out.size();) {
    size_t end = extendRun(out, at);
    DosStatus s = writeRun(out, at, end);
    // A damaged sector fails the whole run: the changed ones go one by one.
    if (!s.ok() && end - at > 1) {
      for (size_t index = at; index < end; ++index)
        if (out[index].dirty != kGap) note(index, writeRun(out, index, index + 1));
    } else {
      note(at, s);
    }
    at = end;
  }
  size_t kept = 0;  // sectors that failed move to the front and stay dirty
  for (size_t index = 0; index < dirty_.size(); ++index) {
    Dirty dirty = dirty_[index];
    if (failed[index]) {
      inStep_.erase(dirty.n);
      dirty_[kept++] = dirty;
      continue;
    }
    dirty.slot->dirty = false;
    if (mirrored(dirty.n)) inStep_.insert(dirty.n);
  }
  dirty_.resize(kept);
  return firstError;
}

DosStatus SectorCache::trim() {
  if (sectors_.size() <= kLimitSectors) return {};
  DosStatus s = flush();
  std::erase_if(sectors_, [](const auto& item) { return !item.second.dirty; });
  inStep_.clear();
  return s;
}

}  // namespace zel::fat
