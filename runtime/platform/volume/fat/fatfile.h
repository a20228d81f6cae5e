#pragma once
// An open file on a FatVolume. Its cluster chain is read on first access;
// the directory entry is written when the file is closed (and when it is
// cut short, before the FAT frees the clusters cut off).
#include <cstdint>
#include <span>
#include <vector>

#include "runtime/platform/internals.h"
#include "runtime/platform/volume/fat/fatvolume.h"

namespace zel::fat {

class FatFile final : public VolumeFile {
 public:
  // `volume` must outlive the file. `modified` marks a created or truncated
  // file, whose entry is stamped and archived on close.
  FatFile(FatVolume& volume, FatVolume::Slot slot, DirEntry entry, uint32_t firstCluster, OpenAccess access,
          bool modified);
  ~FatFile() override;

  DosResult<uint32_t> read(std::span<uint8_t> buffer) override;
  DosResult<uint32_t> write(std::span<const uint8_t> data) override;
  DosResult<uint32_t> seek(uint32_t positionBytes) override;
  uint32_t position() const override { return position_; }
  uint32_t sizeBytes() const override { return entry_.sizeBytes; }
  DirEntry entry() const override { return entry_; }
  DosStatus setDateTime(uint16_t time, uint16_t date) override;
  DosStatus close() override;

 private:
  // Where a run of bytes at a file position lies on the medium.
  struct Piece {
    uint64_t sector = 0;
    uint32_t offsetBytes = 0;  // within the sector
    uint32_t sizeBytes = 0;    // within the sector when offsetBytes is not 0
  };

  DosStatus loadChain();
  DosResult<Piece> pieceAt(uint32_t position, uint32_t wantBytes) const;
  DosResult<bool> ensureClusters(uint64_t endPosition);
  DosStatus readPiece(const Piece& piece, uint8_t* out);
  // Writes a piece, in one write. A sector the piece ends within is read
  // first unless `freshSector`: it lies wholly past the file's end, so that
  // the rest of it holds nothing of the file and is written as zeros.
  DosStatus writePiece(const Piece& piece, const uint8_t* in, bool freshSector);
  DosResult<uint32_t> writeAt(uint32_t position, std::span<const uint8_t> data);
  DosStatus zeroFill(uint32_t from, uint32_t to);
  DosStatus truncateAt(uint32_t position);
  // Puts the entry as it stands into the directory (the cache).
  DosStatus writeEntry();
  DosStatus checkWritable() const;

  FatVolume* volume_ = nullptr;
  FatVolume::Slot slot_{};
  DirEntry entry_{};
  uint32_t firstCluster_ = 0;
  // The first cluster that the directory entry holds (in the cache or on
  // the medium): 0 while no entry leads to the chain.
  uint32_t entryCluster_ = 0;
  OpenAccess access_ = OpenAccess::Read;
  uint32_t position_ = 0;
  bool chainLoaded_ = false;
  std::vector<uint32_t> chain_;
  std::vector<uint8_t> staging_;  // a piece that ends within a sector, on its way in or out
  bool modified_ = false;
  bool dateSet_ = false;
  bool closed_ = false;
};

}  // namespace zel::fat
