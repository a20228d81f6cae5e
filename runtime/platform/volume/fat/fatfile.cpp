#include "runtime/platform/volume/fat/fatfile.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <tuple>

namespace zel::fat {

FatFile::FatFile(FatVolume& volume, FatVolume::Slot slot, DirEntry entry, uint32_t firstCluster, OpenAccess access,
                 bool modified)
    : volume_(&volume),
      slot_(slot),
      entry_(entry),
      firstCluster_(firstCluster),
      entryCluster_(firstCluster),
      access_(access),
      modified_(modified) {}

// A file its program left open is closed at the program's end; a failure
// then has nobody left to hear of it.
FatFile::~FatFile() {
  if (!closed_) close().ignore();
}

// Cluster chain --------------------------------------------------------------

DosStatus FatFile::loadChain() {
  if (chainLoaded_) return {};
  auto chain = volume_->table_.chain(firstCluster_);
  if (!chain.ok()) return {chain.error};
  chain_ = std::move(chain.value);
  chainLoaded_ = true;
  return {};
}

DosResult<FatFile::Piece> FatFile::pieceAt(uint32_t position, uint32_t wantBytes) const {
  const FatGeometry& g = volume_->geometry_;
  uint32_t index = position / g.clusterBytes();
  if (index >= chain_.size()) return DosFailure{DosError::GeneralFailure};
  uint32_t inCluster = position % g.clusterBytes();
  Piece piece;
  piece.sector = g.clusterSector(chain_[index]) + inCluster / kSectorBytes;
  piece.offsetBytes = inCluster % kSectorBytes;
  uint32_t room = piece.offsetBytes == 0 ? g.clusterBytes() - inCluster : kSectorBytes - piece.offsetBytes;
  // Clusters that follow on the disk continue the piece: one transfer for
  // a whole contiguous run.
  for (uint32_t next = index;
       piece.offsetBytes == 0 && room < wantBytes && next + 1 < chain_.size() && chain_[next + 1] == chain_[next] + 1;
       ++next)
    room += g.clusterBytes();
  piece.sizeBytes = std::min(room, wantBytes);
  return {DosError::None, piece};
}

// Grows the chain to cover [0, endPosition). False when the disk is full.
// While the directory entry leads to the chain, the new clusters are a chain
// of their own on the medium before the file's last cluster leads to them;
// a chain no entry holds yet grows in place.
DosResult<bool> FatFile::ensureClusters(uint64_t endPosition) {
  FatTable& table = volume_->table_;
  uint64_t clusterBytes = volume_->geometry_.clusterBytes();
  uint64_t needed = (endPosition + clusterBytes - 1) / clusterBytes;
  if (chain_.size() >= needed) return {DosError::None, true};
  size_t had = chain_.size();
  uint32_t tail = chain_.empty() ? 0 : chain_.back();
  bool held = tail != 0 && entryCluster_ != 0;
  DosResult<uint32_t> added;
  for (uint32_t previous = held ? 0 : tail; chain_.size() < needed; previous = added.value) {
    added = table.allocate(previous);
    if (!added.ok() || added.value == 0) break;
    if (chain_.empty()) firstCluster_ = added.value;
    chain_.push_back(added.value);
  }
  if (held && chain_.size() > had) {
    DosStatus linked = volume_->cache_.flush();
    if (linked.ok()) linked = table.put(tail, chain_[had]);
    if (!linked.ok()) {
      table.freeChain(chain_[had]).ignore();  // not freed: lost space, never a cross-link
      chain_.resize(had);
      return DosFailure{linked.error};
    }
  }
  if (!added.ok()) return DosFailure{added.error};
  return {DosError::None, added.value != 0};
}

// Data transfer --------------------------------------------------------------

// A piece that ends within a sector is read with that sector in one
// transfer through staging_ when it is short (a small file's last piece),
// in two when it is long: a transfer costs more than copying a few sectors.
constexpr uint32_t kStagedReadBytes = 16 * kSectorBytes;

DosStatus FatFile::readPiece(const Piece& piece, uint8_t* out) {
  SectorCache& cache = volume_->cache_;
  uint32_t whole = piece.offsetBytes == 0 ? piece.sizeBytes - piece.sizeBytes % kSectorBytes : 0;
  uint32_t spanned = (piece.offsetBytes + piece.sizeBytes + kSectorBytes - 1) / kSectorBytes * kSectorBytes;
  if (whole != piece.sizeBytes && spanned <= kStagedReadBytes) {
    staging_.resize(spanned);
    if (DosStatus s = cache.readDirect(piece.sector, staging_); !s.ok()) return s;
    std::memcpy(out, staging_.data() + piece.offsetBytes, piece.sizeBytes);
    return {};
  }
  if (whole != 0)
    if (DosStatus s = cache.readDirect(piece.sector, std::span<uint8_t>(out, whole)); !s.ok()) return s;
  if (whole == piece.sizeBytes) return {};
  std::array<uint8_t, kSectorBytes> sector{};
  if (DosStatus s = cache.readDirect(piece.sector + whole / kSectorBytes, sector); !s.ok()) return s;
  std::memcpy(out + whole, sector.data() + piece.offsetBytes, piece.sizeBytes - whole);
  return {};
}

// Whole sectors go from `in` as they are; a piece that ends within a sector
// is put together with that sector's other bytes in staging_, so that the
// piece goes to the medium in one write.
DosStatus FatFile::writePiece(const Piece& piece, const uint8_t* in, bool freshSector) {
  SectorCache& cache = volume_->cache_;
  if (piece.offsetBytes == 0 && piece.sizeBytes % kSectorBytes == 0) {
    return cache.writeDirect(piece.sector, std::span<const uint8_t>(in, piece.sizeBytes));
  }
  uint32_t lastSector = (piece.offsetBytes + piece.sizeBytes - 1) / kSectorBytes;
  staging_.assign(size_t{lastSector + 1} * kSectorBytes, 0);
  std::span<uint8_t> last(staging_.data() + size_t{lastSector} * kSectorBytes, kSectorBytes);
  if (!freshSector)
    if (DosStatus s = cache.readDirect(piece.sector + lastSector, last); !s.ok()) return s;
  std::memcpy(staging_.data() + piece.offsetBytes, in, piece.sizeBytes);
  return cache.writeDirect(piece.sector, staging_);
}

DosResult<uint32_t> FatFile::read(std::span<uint8_t> buffer) {
  if (closed_) return DosFailure{DosError::InvalidHandle};
  if (access_ == OpenAccess::Write) return DosFailure{DosError::AccessDenied};
  if (position_ >= entry_.sizeBytes || buffer.empty()) return {};
  if (DosStatus s = volume_->ensureMounted(); !s.ok()) return DosFailure{s.error};
  if (DosStatus s = loadChain(); !s.ok()) return DosFailure{s.error};
  uint32_t total = static_cast<uint32_t>(std::min<uint64_t>(buffer.size(), entry_.sizeBytes - position_));
  uint32_t done = 0;
  while (done < total) {
    auto piece = pieceAt(position_, total - done);
    if (!piece.ok()) return DosFailure{piece.error};
    if (DosStatus s = readPiece(piece.value, buffer.data() + done); !s.ok()) {
      return DosFailure{s.error};
    }
    done += piece.value.sizeBytes;
    position_ += piece.value.sizeBytes;
  }
  return {DosError::None, done};
}

// Writes at `position`, allocating clusters first; writes less when the
// disk fills.
DosResult<uint32_t> FatFile::writeAt(uint32_t position, std::span<const uint8_t> data) {
  uint64_t want = std::min<uint64_t>(data.size(), UINT32_MAX - position);
  auto room = ensureClusters(uint64_t{position} + want);
  if (!room.ok()) return DosFailure{room.error};
  uint64_t capacity = uint64_t{volume_->geometry_.clusterBytes()} * chain_.size();
  want = capacity > position ? std::min<uint64_t>(want, capacity - position) : 0;
  uint32_t done = 0;
  while (done < want) {
    uint32_t at = position + done;
    auto piece = pieceAt(at, static_cast<uint32_t>(want - done));
    if (!piece.ok()) return DosFailure{piece.error};
    // The sector the piece ends in, when it ends within one.
    uint32_t endSector = at - piece.value.offsetBytes +
                         (piece.value.offsetBytes + piece.value.sizeBytes - 1) / kSectorBytes * kSectorBytes;
    bool fresh = endSector >= entry_.sizeBytes;
    if (DosStatus s = writePiece(piece.value, data.data() + done, fresh); !s.ok()) {
      return DosFailure{s.error};
    }
    done += piece.value.sizeBytes;
    entry_.sizeBytes = std::max(entry_.sizeBytes, at + piece.value.sizeBytes);
  }
  return {DosError::None, done};
}

// Extends the file with zero bytes from `from` up to `to`.
DosStatus FatFile::zeroFill(uint32_t from, uint32_t to) {
  static constexpr std::array<uint8_t, 4096> kZeros{};
  for (uint32_t at = from; at < to;) {
    uint32_t chunk = std::min<uint32_t>(to - at, kZeros.size());
    auto written = writeAt(at, std::span<const uint8_t>(kZeros.data(), chunk));
    if (!written.ok()) return {written.error};
    if (written.value < chunk) return {};
    at += chunk;
  }
  return {};
}

// Cuts the file at `position`. Freed clusters go in steps, each on the
// medium before the next: the chain as it stands, the entry with the new
// size (and no cluster when none is kept), the end mark of the last cluster
// kept, the freed entries.
DosStatus FatFile::truncateAt(uint32_t position) {
  FatTable& table = volume_->table_;
  SectorCache& cache = volume_->cache_;
  uint32_t clusterBytes = volume_->geometry_.clusterBytes();
  size_t keep = (uint64_t{position} + clusterBytes - 1) / clusterBytes;
  entry_.sizeBytes = position;
  if (keep >= chain_.size()) return {};
  uint32_t cut = chain_[keep];
  if (keep == 0) firstCluster_ = 0;
  if (DosStatus s = cache.flush(); !s.ok()) return s;  // a chain grown since open
  if (DosStatus s = writeEntry(); !s.ok()) return s;
  if (DosStatus s = cache.flush(); !s.ok()) return s;
  if (keep != 0) {
    if (DosStatus s = table.put(chain_[keep - 1], table.endMark()); !s.ok()) return s;
    if (DosStatus s = cache.flush(); !s.ok()) return s;
  }
  chain_.resize(keep);
  return table.freeChain(cut);
}

DosStatus FatFile::writeEntry() {
  if (DosStatus s = volume_->writeEntry(slot_, entry_, firstCluster_); !s.ok()) return s;
  entryCluster_ = firstCluster_;
  return {};
}

DosStatus FatFile::checkWritable() const {
  if (closed_) return {DosError::InvalidHandle};
  if (access_ == OpenAccess::Read) return {DosError::AccessDenied};
  if (volume_->device_->writeProtected()) return {DosError::WriteProtected};
  return {};
}

DosResult<uint32_t> FatFile::write(std::span<const uint8_t> data) {
  if (DosStatus s = checkWritable(); !s.ok()) return DosFailure{s.error};
  if (DosStatus s = volume_->ensureMounted(); !s.ok()) return DosFailure{s.error};
  if (DosStatus s = loadChain(); !s.ok()) return DosFailure{s.error};
  modified_ = true;
  uint32_t start = position_;
  if (start > entry_.sizeBytes) {
    if (DosStatus s = zeroFill(entry_.sizeBytes, start); !s.ok()) return DosFailure{s.error};
    if (entry_.sizeBytes < start) return {};  // disk full before the position
  }
  if (data.empty()) {
    if (DosStatus s = truncateAt(start); !s.ok()) return DosFailure{s.error};
    return {};
  }
  auto written = writeAt(start, data);
  if (written.ok()) position_ += written.value;
  return written;
}

DosResult<uint32_t> FatFile::seek(uint32_t positionBytes) {
  if (closed_) return DosFailure{DosError::InvalidHandle};
  position_ = positionBytes;
  return {DosError::None, position_};
}

DosStatus FatFile::setDateTime(uint16_t time, uint16_t date) {
  if (closed_) return {DosError::InvalidHandle};
  entry_.time = time;
  entry_.date = date;
  dateSet_ = true;
  return {};
}

DosStatus FatFile::close() {
  if (closed_) return {DosError::InvalidHandle};
  closed_ = true;
  if (!modified_ && !dateSet_) return {};
  if (modified_) entry_.attributes |= attr::kArchive;
  if (modified_ && !dateSet_) std::tie(entry_.time, entry_.date) = volume_->now();
  // The chain, with the clusters written since open, is on the medium before
  // the entry leads to it or gives the size that covers them.
  if (DosStatus s = volume_->cache_.flush(); !s.ok()) return s;
  if (DosStatus s = writeEntry(); !s.ok()) return s;
  return volume_->cache_.flush();
}

}  // namespace zel::fat
