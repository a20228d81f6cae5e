#include "runtime/platform/floppy/archivediskette.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>

#include "runtime/platform/floppy/td0file.h"
#include "runtime/platform/hostio/atomicfile.h"
#include "runtime/platform/hostio/positionalio.h"
#include "runtime/platform/media/mediahold.h"

namespace zel {
namespace {

constexpr uint8_t kSizeCode512 = 2;
constexpr uint8_t kMostSizeCode = 6;
constexpr off_t kMostFileBytes = off_t{16} << 20;  // far more than any diskette's archive

constexpr size_t kMostRunPieces = 512;  // well under IOV_MAX

// One run of pieces at `offset`: one call, as long as the kernel takes it whole.
bool writeRun(int fd, const std::vector<iovec>& pieces, off_t offset) {
  size_t total = 0;
  for (const iovec& piece : pieces) total += piece.iov_len;
  ssize_t n = -1;
  do {
    n = ::pwritev(fd, pieces.data(), static_cast<int>(pieces.size()), offset);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return false;
  if (static_cast<size_t>(n) == total) return true;
  std::vector<uint8_t> rest;  // cut short (a full disk): the rest as one buffer
  for (const iovec& piece : pieces) {
    auto bytes = static_cast<const uint8_t*>(piece.iov_base);
    rest.insert(rest.end(), bytes, bytes + piece.iov_len);
  }
  return writeWholeAt(fd, rest.data() + n, total - static_cast<size_t>(n), offset + n);
}

// A file's bytes, read whole into a buffer not filled first.
struct FileBytes {
  std::unique_ptr<uint8_t[]> buffer;
  size_t sizeBytes = 0;
  std::span<const uint8_t> bytes() const { return {buffer.get(), sizeBytes}; }
};

bool readWhole(int fd, FileBytes& file) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || info.st_size > kMostFileBytes) return false;
  size_t wanted = static_cast<size_t>(info.st_size);
  file.buffer = std::make_unique_for_overwrite<uint8_t[]>(wanted);
  size_t done = 0;
  while (done < wanted) {
    ssize_t n = ::pread(fd, file.buffer.get() + done, wanted - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // cut short meanwhile
    done += static_cast<size_t>(n);
  }
  file.sizeBytes = done;
  return true;
}

const ArchivedTrack* referenceTrack(const DisketteArchive& archive) {
  for (const ArchivedTrack& track : archive.tracks)
    if (track.cylinder == 0 && track.head == 0) return &track;
  return archive.tracks.empty() ? nullptr : &archive.tracks.front();
}

uint8_t standardCylinders(unsigned used) {
  if (used <= 40) return 40;
  if (used <= 80) return 80;
  return static_cast<uint8_t>(std::min(used, 255u));
}

bool sameTrack(const ArchivedTrack& track, uint8_t cylinder, uint8_t head) {
  return track.cylinder == cylinder && track.head == head;
}

// A writer of the file whole has the folder writable; a reader needs neither.
bool writable(const std::string& path) {
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  std::string folder = parent.empty() ? std::string(".") : parent.string();
  bool fileOk = ::access(path.c_str(), W_OK) == 0 || errno == ENOENT;
  return fileOk && ::access(folder.c_str(), W_OK) == 0;
}

// Puts the new file `temporary` in the place of `name`: the two are
// exchanged and the old one, now under the temporary name, removed. A
// rename over the old file would start the new one's writeback (ext4 does
// so for a file renamed over another), and the old file's removal would
// then wait for its own: most of what a change of the file costs.
// A kill between the two steps leaves the old file as a temporary beside
// it, which the next format removes. A folder that cannot exchange (another
// file system, or no file there yet) gets the rename.
bool swapInPlace(int folder, const std::string& temporary, const std::string& name) {
  if (::renameat2(folder, temporary.c_str(), folder, name.c_str(), RENAME_EXCHANGE) == 0) {
    ::unlinkat(folder, temporary.c_str(), 0);  // one left behind is a leftover temporary the next format removes
    return true;
  }
  return renameInFolder(folder, temporary, name, false) == 0;
}

// The pieces of `track`'s record as `layout` lays it out.
void addPieces(std::vector<iovec>& pieces, const TrackLayout& layout, const ArchivedTrack& track) {
  for (const TrackLayout::Piece& piece : layout.pieces) {
    const uint8_t* from =
        piece.sector < 0 ? layout.own.data() + piece.ownFrom : track.sectors[piece.sector].data.data();
    pieces.push_back({const_cast<uint8_t*>(from), piece.sizeBytes});
  }
}

// Pieces one after another from `offset`, in runs of at most kMostRunPieces.
bool writeTracks(int fd, const std::vector<iovec>& pieces, off_t offset = 0) {
  for (size_t first = 0; first < pieces.size(); first += kMostRunPieces) {
    std::vector<iovec> run(pieces.begin() + static_cast<ptrdiff_t>(first),
                           pieces.begin() + static_cast<ptrdiff_t>(std::min(pieces.size(), first + kMostRunPieces)));
    if (!writeRun(fd, run, offset)) return false;
    for (const iovec& piece : run) offset += static_cast<off_t>(piece.iov_len);
  }
  return true;
}

}  // namespace

RecordingMode recordingModeFor(uint8_t sectorsPerTrack) {
  return sectorsPerTrack >= 15 ? RecordingMode::Mfm500 : RecordingMode::Mfm250;
}

ArchiveGeometry geometryOf(const DisketteArchive& archive) {
  ArchiveGeometry geometry;
  const ArchivedTrack* reference = referenceTrack(archive);
  if (!reference || reference->sectors.empty()) return geometry;
  geometry.sectorsPerTrack = static_cast<uint8_t>(std::min<size_t>(reference->sectors.size(), 255));
  bool twoHeads = std::any_of(archive.tracks.begin(), archive.tracks.end(),
                              [](const ArchivedTrack& track) { return track.head == 1; });
  geometry.heads = twoHeads ? 2 : 1;
  unsigned used = 0;
  for (const ArchivedTrack& track : archive.tracks) used = std::max(used, track.cylinder + 1u);
  geometry.cylinders = standardCylinders(used);
  return geometry;
}

std::vector<ArchivedSectorIndex> indexLogicalSectors(const DisketteArchive& archive, const ArchiveGeometry& geometry) {
  std::vector<ArchivedSectorIndex> index(geometry.sectorCount());
  uint8_t spt = geometry.sectorsPerTrack;
  for (size_t t = 0; t < archive.tracks.size(); ++t) {
    const ArchivedTrack& track = archive.tracks[t];
    if (track.cylinder >= geometry.cylinders || track.head >= geometry.heads) continue;
    uint64_t first = (uint64_t{track.cylinder} * geometry.heads + track.head) * spt;
    for (size_t s = 0; s < track.sectors.size(); ++s) {
      const ArchivedSector& sector = track.sectors[s];
      bool here = sameTrack(track, sector.cylinder, sector.head) && sector.sizeCode == kSizeCode512;
      if (!here || sector.sector < 1 || sector.sector > spt) continue;
      ArchivedSectorIndex& slot = index[first + sector.sector - 1];
      if (!slot.found()) slot = {static_cast<int>(t), static_cast<int>(s)};  // the first of two alike is read
    }
  }
  return index;
}

ArchiveDiskette::ArchiveDiskette(std::string path, ArchiveKind kind, bool writeProtected)
    : path_(std::move(path)), kind_(kind), protectRequested_(writeProtected || kind == ArchiveKind::TeleDisk) {
  std::error_code error;
  // The file a link names is written, and the link stays.
  std::filesystem::path target = std::filesystem::weakly_canonical(path_, error);
  writePath_ = error ? path_ : target.string();
}

ArchiveDiskette::~ArchiveDiskette() {
  // Compressed again as it leaves the drive, where a sector written out in
  // full is one byte repeated: an ImageDisk file keeps such a sector as a
  // compressed record. A file with none left to compress is a valid archive
  // as it stands, its writes in place left to the system as a raw image's
  // are; one that could not be compressed (the folder full) is synced where
  // it stands.
  bool compress = fd_ >= 0 && !compressed_ && unsynced_ && compressionPays();
  bool placed = compress && replaceFile([](size_t) { return false; }, true);
  if (compress && !placed && unsynced_ && ::fdatasync(fd_) == 0) syncFolder();
  if (fd_ >= 0) ::close(fd_);
}

// Whether a record written out in full holds a sector of one byte repeated.
bool ArchiveDiskette::compressionPays() const {
  if (!placesKnown_) return true;
  for (size_t t = 0; t < archive_.tracks.size(); ++t)
    for (size_t s = 0; s < archive_.tracks[t].sectors.size(); ++s) {
      if (places_[t][s].expanded && oneByteRepeated(archive_.tracks[t].sectors[s].data)) return true;
    }
  return false;
}

std::unique_ptr<ArchiveDiskette> ArchiveDiskette::open(const std::string& path, ArchiveKind kind, bool writeProtected) {
  std::unique_ptr<ArchiveDiskette> medium(new ArchiveDiskette(path, kind, writeProtected));
  medium->refresh();
  return medium;
}

bool ArchiveDiskette::changedBehind() const { return watch_.changedBehind(FileIdentity::ofPath(path_)); }

void ArchiveDiskette::refresh() {
  FileIdentity now = FileIdentity::ofPath(path_);
  if (!firstLook_ && !watch_.changedBehind(now)) return;
  firstLook_ = false;
  // The file this medium put in place keeps its hold while it is still the
  // one there; the places of its records are read anew all the same.
  if (fd_ >= 0 && !FileIdentity::ofDescriptor(fd_).sameFile(now)) {
    ::close(fd_);
    fd_ = -1;
  }
  writeProtected_ = protectRequested_ || !writable(writePath_);
  bool mayWrite = kind_ == ArchiveKind::ImageDisk && !writeProtected_;
  FileBytes file;
  int fd = ::open(path_.c_str(), (mayWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0 && mayWrite) fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  why_.clear();
  if (fd >= 0) {
    if (!readWhole(fd, file)) why_ = path_ + ": too large for a diskette archive";
    watch_.saw(FileIdentity::ofDescriptor(fd));
  } else {
    watch_.saw(now);
    if (errno != ENOENT) why_ = path_ + ": " + std::strerror(errno);
  }
  if (why_.empty()) load(file.bytes());
  if (!why_.empty()) archive_ = DisketteArchive{};
  places_.clear();  // a file the medium did not write: its first change writes it whole
  placesKnown_ = false;
  encoded_.assign(archive_.tracks.size(), {});
  compressed_ = true;
  geometry_ = geometryOf(archive_);
  reindex();
  if (why_.empty() && mayWrite && fd >= 0) takeRecordsInPlace(file.bytes(), fd);
  if (fd >= 0 && fd != fd_) ::close(fd);
}

// A file whose every record holds its sector's bytes (as a diskette full of
// data leaves the drive) takes writes in place from the start: its records
// lie where this medium would write them expanded. Opened for writing in
// `fd`, which becomes the medium's when it has none.
void ArchiveDiskette::takeRecordsInPlace(std::span<const uint8_t> bytes, int fd) {
  if (bytes.size() < geometry_.sectorCount() * kSectorBytes) return;  // some records are compressed
  if ((::fcntl(fd, F_GETFL) & O_ACCMODE) != O_RDWR) return;
  std::vector<std::vector<SectorRecordPlace>> places;
  std::vector<uint8_t> expanded =
      writeImageDisk(archive_, {.compress = false, .stamp = {}, .header = header_}, &places);
  if (!std::equal(expanded.begin(), expanded.end(), bytes.begin(), bytes.end())) return;
  if (fd_ < 0) {
    fd_ = fd;
    unsynced_ = false;
  }
  places_ = std::move(places);
  placesKnown_ = true;
  fileBytes_ = bytes.size();
  compressed_ = false;
}

void ArchiveDiskette::load(std::span<const uint8_t> bytes) {
  archive_ = DisketteArchive{};
  header_.clear();
  if (bytes.empty()) return;  // a new diskette
  std::string reason;
  bool read = kind_ == ArchiveKind::TeleDisk ? readTeleDisk(bytes, archive_, reason)
                                             : readImageDisk(bytes, archive_, reason, &header_);
  if (!read) why_ = path_ + ": " + reason;
  std::stable_sort(archive_.tracks.begin(), archive_.tracks.end(), [](const ArchivedTrack& a, const ArchivedTrack& b) {
    return std::pair(a.cylinder, a.head) < std::pair(b.cylinder, b.head);
  });
}

void ArchiveDiskette::reindex() { index_ = indexLogicalSectors(archive_, geometry_); }

ArchivedSector& ArchiveDiskette::sectorAt(uint64_t logical) {
  const ArchivedSectorIndex& at = index_[logical];
  return archive_.tracks[at.track].sectors[at.sector];
}

DosStatus ArchiveDiskette::checkSpan(uint64_t first, size_t sizeBytes, bool writing) const {
  if (!why_.empty()) return {DosError::DriveNotReady};
  if (sizeBytes % kSectorBytes != 0) return {DosError::GeneralFailure};
  if (writing && writeProtected_) return {DosError::WriteProtected};
  uint64_t count = sizeBytes / kSectorBytes;
  if (first > index_.size() || count > index_.size() - first) return {DosError::SectorNotFound};
  for (uint64_t n = first; n < first + count; ++n) {
    const ArchivedSectorIndex& at = index_[n];
    if (!at.found()) return {DosError::SectorNotFound};
    SectorData state = archive_.tracks[at.track].sectors[at.sector].state;
    if (state == SectorData::Unavailable && !writing) return {DosError::SectorNotFound};
    if (state == SectorData::DataError || state == SectorData::DeletedDataError) return {DosError::CrcError};
  }
  return {};
}

DosStatus ArchiveDiskette::readSectors(uint64_t first, std::span<uint8_t> buffer) {
  if (DosStatus s = checkSpan(first, buffer.size(), false); !s.ok()) return s;
  for (uint64_t i = 0; i < buffer.size() / kSectorBytes; ++i) {
    const ArchivedSector& sector = sectorAt(first + i);
    std::copy(sector.data.begin(), sector.data.end(), buffer.begin() + i * kSectorBytes);
  }
  return {};
}

DosStatus ArchiveDiskette::writeSectors(uint64_t first, std::span<const uint8_t> data) {
  if (DosStatus s = checkSpan(first, data.size(), true); !s.ok()) return s;
  uint64_t count = data.size() / kSectorBytes;
  if (recordsExpanded(first, count)) {
    if (!writeInPlace(first, data)) {
      firstLook_ = true;  // some runs may be in the file: read it again
      refresh();
      return {DosError::WriteFault};
    }
    takeWritten(first, data);
    return {};
  }
  std::vector<ArchivedSector> before;
  for (uint64_t i = 0; i < count; ++i) before.push_back(sectorAt(first + i));
  takeWritten(first, data);
  if (replaceForWrite(first, count)) return {};
  for (uint64_t i = 0; i < count; ++i) sectorAt(first + i) = std::move(before[i]);  // as the file still has it
  return {DosError::WriteFault};  // the tracks' records are made again at the next change
}

// The archive holds `data` in the sectors from `first` on, written with a
// normal data address mark.
void ArchiveDiskette::takeWritten(uint64_t first, std::span<const uint8_t> data) {
  for (uint64_t i = 0; i < data.size() / kSectorBytes; ++i) {
    ArchivedSector& sector = sectorAt(first + i);
    encoded_[index_[first + i].track].valid = false;
    sector.state = SectorData::Normal;
    sector.data.assign(data.begin() + i * kSectorBytes, data.begin() + (i + 1) * kSectorBytes);
  }
}

// Whether every sector of the span has a record in the file holding its
// bytes, which a write changes in place.
bool ArchiveDiskette::recordsExpanded(uint64_t first, uint64_t count) const {
  if (fd_ < 0 || !placesKnown_) return false;
  for (uint64_t n = first; n < first + count; ++n)
    if (!places_[index_[n].track][index_[n].sector].expanded) return false;
  return true;
}

// Each run of records that lie one after another in the file is one write of
// their type bytes and data, as a raw image's run of sectors is.
bool ArchiveDiskette::writeInPlace(uint64_t first, std::span<const uint8_t> data) {
  static const uint8_t kNormalRecord = 0x01;
  std::vector<iovec> run;
  uint64_t runOffset = 0, runBytes = 0;
  bool written = true;
  for (uint64_t i = 0; i < data.size() / kSectorBytes && written; ++i) {
    const SectorRecordPlace& place = places_[index_[first + i].track][index_[first + i].sector];
    if (!run.empty() && (runOffset + runBytes != place.offsetBytes || run.size() >= kMostRunPieces)) {
      written = writeRun(fd_, run, static_cast<off_t>(runOffset));
      run.clear();
    }
    if (run.empty()) {
      runOffset = place.offsetBytes;
      runBytes = 0;
    }
    run.push_back({const_cast<uint8_t*>(&kNormalRecord), 1});
    run.push_back({const_cast<uint8_t*>(data.data() + i * kSectorBytes), kSectorBytes});
    runBytes += 1 + kSectorBytes;
  }
  if (written && !run.empty()) written = writeRun(fd_, run, static_cast<off_t>(runOffset));
  watch_.wrote();
  unsynced_ = true;
  return written;
}

// The file whole in a new file beside it, held, with the old file's
// permissions, then renamed over it.
bool ArchiveDiskette::replaceFile(const std::function<bool(size_t track)>& expanded, bool sync) {
  namespace fs = std::filesystem;
  std::vector<std::vector<SectorRecordPlace>> places(archive_.tracks.size());
  std::vector<uint8_t> header = imageDiskHeader(archive_, {.compress = true, .stamp = {}, .header = header_});
  // The sectors' bytes go out from where the archive keeps them: a copy of
  // a whole diskette's would be as many fresh pages again.
  std::vector<iovec> pieces{{header.data(), header.size()}};
  bool allCompressed = true;
  size_t total = header.size();
  for (size_t t = 0; t < archive_.tracks.size(); ++t) {
    EncodedTrack& track = encoded_[t];
    bool compress = !expanded(t);
    allCompressed = allCompressed && compress;
    if (!track.valid || track.compressed != compress)
      track = {imageDiskTrackLayout(archive_.tracks[t], compress), compress, true};
    places[t] = track.layout.places;
    for (SectorRecordPlace& place : places[t]) place.offsetBytes += total;
    addPieces(pieces, track.layout, archive_.tracks[t]);
    total += track.layout.sizeBytes;
  }
  fs::path target(writePath_);
  std::string folderPath = target.parent_path().empty() ? "." : target.parent_path().string();
  std::string name = target.filename().string();
  int folder = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return false;
  std::string temporary;
  int fd = createTemporaryBeside(folder, name, temporary);
  struct stat old {};
  mode_t mode = ::stat(writePath_.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
  bool ready =
      fd >= 0 && writeTracks(fd, pieces) && ::fchmod(fd, mode) == 0 && (!sync || ::fsync(fd) == 0) && holdAsWriter(fd);
  bool placed = ready && swapInPlace(folder, temporary, name);
  if (!placed && fd >= 0) ::unlinkat(folder, temporary.c_str(), 0);
  if (placed && sync) ::fsync(folder);  // a folder that cannot be synced (EINVAL) has nothing to sync
  ::close(folder);
  if (!placed) {
    if (fd >= 0) ::close(fd);
    return false;
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  watch_.saw(FileIdentity::ofDescriptor(fd_));
  places_ = std::move(places);
  placesKnown_ = true;
  fileBytes_ = total;
  header_ = headerLineOf(header);  // a new file's stays as it is made now
  compressed_ = allCompressed;
  unsynced_ = !sync;
  return true;
}

bool ArchiveDiskette::expandedNow(size_t track) const { return encoded_[track].valid && !encoded_[track].compressed; }

// The first write of less than a track that finds compressed records
// expands the tracks of the cylinders it writes and their neighbours (a
// format's system area); a second one since the last format, or a write of
// a track or more (a copy of a whole diskette), expands every track, so that
// the writes after it go in place.
bool ArchiveDiskette::replaceForWrite(uint64_t first, uint64_t count) {
  bool all = expandingWrites_++ > 0 || count >= geometry_.sectorsPerTrack;
  unsigned from = archive_.tracks[index_[first].track].cylinder;
  unsigned to = archive_.tracks[index_[first + count - 1].track].cylinder;
  return replaceFile(
      [&](size_t t) {
        unsigned cylinder = archive_.tracks[t].cylinder;
        return all || expandedNow(t) || (cylinder + 1 >= from && cylinder <= to + 1);
      },
      false);
}

// Every write is in the file when it returns, as a raw image's is; what is
// left is to put the file on the disk, which the medium does as it closes
// (the BIOS flushes after every transfer: a sync there would cost a disk
// write for each track).
DosStatus ArchiveDiskette::flush() { return {}; }

void ArchiveDiskette::syncFolder() const {
  std::filesystem::path parent = std::filesystem::path(writePath_).parent_path();
  int folder = ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return;
  ::fsync(folder);  // a folder that cannot be synced (EINVAL) has nothing to sync
  ::close(folder);
}

bool ArchiveDiskette::holdsGeometry(const TrackFormat& format, uint8_t count) const {
  return geometry_ == ArchiveGeometry{count, format.heads, format.cylinders};
}

// Puts `track` in the archive in its place, where it replaces the track
// formatted there before, which the placement keeps.
ArchiveDiskette::Placement ArchiveDiskette::placeTrack(ArchivedTrack track) {
  auto& tracks = archive_.tracks;
  auto at = std::find_if(tracks.begin(), tracks.end(), [&](const ArchivedTrack& t) {
    return std::pair(t.cylinder, t.head) >= std::pair(track.cylinder, track.head);
  });
  Placement placed{static_cast<size_t>(at - tracks.begin()), std::nullopt, false};
  if (at != tracks.end() && sameTrack(*at, track.cylinder, track.head)) {
    placed.replaced = std::move(*at);
    *at = std::move(track);
    encoded_[placed.at] = EncodedTrack{};
    return placed;
  }
  placed.last = at == tracks.end();
  tracks.insert(at, std::move(track));
  encoded_.insert(encoded_.begin() + static_cast<ptrdiff_t>(placed.at), EncodedTrack{});
  return placed;
}

// Takes back a track placed that the file did not take.
void ArchiveDiskette::unplaceTrack(Placement& placed) {
  auto at = archive_.tracks.begin() + static_cast<ptrdiff_t>(placed.at);
  if (placed.replaced)
    *at = std::move(*placed.replaced);
  else
    archive_.tracks.erase(at);
}

// A format going on, track after track: the new last track's record is
// one write at the end of the file, a few dozen bytes that a kill leaves
// written or not, as a raw image's sectors.
bool ArchiveDiskette::appendTrack() {
  size_t t = archive_.tracks.size() - 1;
  EncodedTrack& track = encoded_[t];
  track = {imageDiskTrackLayout(archive_.tracks[t], true), true, true};
  std::vector<iovec> pieces;
  addPieces(pieces, track.layout, archive_.tracks[t]);
  if (!writeTracks(fd_, pieces, static_cast<off_t>(fileBytes_))) return false;
  watch_.wrote();
  places_.push_back(track.layout.places);
  for (SectorRecordPlace& place : places_.back()) place.offsetBytes += fileBytes_;
  fileBytes_ += track.layout.sizeBytes;
  unsynced_ = true;
  return true;
}

// Nothing of the archive is copied: a failed change takes back what it
// moved (a format of every track of a diskette would otherwise copy the
// whole archive each time).
DisketteStatus ArchiveDiskette::formatTrack(const TrackFormat& format) {
  if (writeProtected_) return DisketteStatus::WriteProtected;
  if (!why_.empty()) return DisketteStatus::NotReady;  // never written over: it may be someone's archive
  if (format.ids.empty() || format.heads == 0 || format.heads > 2) return DisketteStatus::BadCommand;
  auto count = static_cast<uint8_t>(std::min<size_t>(format.ids.size(), 255));
  bool newGeometry = !geometry_.sectorsPerTrack || (format.cylinder == 0 && !holdsGeometry(format, count));
  ArchiveGeometry geometry = newGeometry ? ArchiveGeometry{count, format.heads, format.cylinders} : geometry_;
  if (format.cylinder >= geometry.cylinders || format.head >= geometry.heads)
    return format.cylinder >= geometry_.cylinders ? DisketteStatus::SeekFailed : DisketteStatus::BadCommand;
  if (format.cylinder == 0 && format.head == 0) removeLeftoverTemporaries(writePath_);
  ArchivedTrack track{recordingModeFor(geometry.sectorsPerTrack), format.cylinder, format.head, {}};
  for (const SectorId& id : format.ids.first(count)) {
    if (id.sizeCode > kMostSizeCode) continue;  // no sector the controller can write
    ArchivedSector sector{id.cylinder, id.head, id.sector, id.sizeCode, SectorData::Normal, {}};
    sector.data.assign(sector.sizeBytes(), format.fillByte);
    track.sectors.push_back(std::move(sector));
  }
  ArchiveGeometry geometryBefore = geometry_;
  std::vector<ArchivedTrack> tracksBefore;
  if (newGeometry) {
    tracksBefore = std::move(archive_.tracks);  // a new geometry: every other track unformatted; the comment stays
    archive_.tracks.clear();
    encoded_.clear();
  }
  geometry_ = geometry;
  Placement placed = placeTrack(std::move(track));
  bool appends = placed.last && !newGeometry && placesKnown_;
  reindex();
  bool written = appends ? appendTrack() : replaceFile([this](size_t t) { return expandedNow(t); }, false);
  if (written) expandingWrites_ = 0;  // the writes after a format (its system area) expand only their cylinders
  if (written) return DisketteStatus::Ok;
  if (newGeometry)
    archive_.tracks = std::move(tracksBefore);  // as the file still has it
  else
    unplaceTrack(placed);
  encoded_.assign(archive_.tracks.size(), {});
  geometry_ = geometryBefore;
  reindex();
  return DisketteStatus::NotReady;
}

}  // namespace zel
