#pragma once
// The file allocation table: one entry per cluster (FAT12 packing hidden in
// get/put), cluster chains and next-fit allocation. Every walk is bounded by
// the cluster count, so a corrupt table gives an error, never a hang.
#include <cstdint>
#include <vector>

#include "runtime/platform/internals.h"
#include "runtime/platform/volume/fat/fatformat.h"
#include "runtime/platform/volume/fat/sectorcache.h"

namespace zel::fat {

// What a FAT entry says about the cluster that follows.
enum class Link : uint8_t {
  Free,     // 0: the cluster is free
  Next,     // a valid data cluster number
  End,      // end of chain (FF0h-FFFh / FFF0h-FFFFh, bad-cluster mark included)
  Invalid,  // 1, or a number past the last cluster
};

class FatTable {
 public:
  // `cache` and `geometry` must outlive the table.
  FatTable(SectorCache& cache, const FatGeometry& geometry) : cache_(&cache), geometry_(&geometry) {}

  // Raw entry of `cluster` (any cluster < clusterCount + 2).
  DosResult<uint32_t> get(uint32_t cluster);
  // Stores `value` (masked to 12 or 16 bits) in the entry of `cluster`.
  DosStatus put(uint32_t cluster, uint32_t value);
  Link classify(uint32_t value) const;
  // The end-of-chain mark written: FFFh or FFFFh.
  uint32_t endMark() const;

  // The cluster after `cluster` in its chain, 0 at the end of the chain.
  // GeneralFailure when the entry is free or invalid.
  DosResult<uint32_t> next(uint32_t cluster);
  // Every cluster of the chain from `first` (empty when `first` is 0), in
  // order. GeneralFailure when a link is free or invalid or the chain loops.
  DosResult<std::vector<uint32_t>> chain(uint32_t first);
  // Takes a free cluster, searching next-fit from the last allocated one,
  // marks it end of chain and links `previous` (when non-zero) to it.
  // Returns 0 when the disk is full.
  DosResult<uint32_t> allocate(uint32_t previous);
  // Frees `first` and every cluster after it. Stops at an invalid link.
  DosStatus freeChain(uint32_t first);
  // Number of free clusters.
  DosResult<uint32_t> countFree();

 private:
  DosResult<uint8_t> byteAt(uint32_t offset);
  DosStatus setByte(uint32_t offset, uint8_t value);
  DosResult<uint32_t> findFree();

  SectorCache* cache_ = nullptr;
  const FatGeometry* geometry_ = nullptr;
  uint32_t lastAllocated_ = kFirstDataCluster - 1;
};

}  // namespace zel::fat
