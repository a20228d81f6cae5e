/*
 * Converts between a raw image, whose sectors are found by their position alone, and an archive,
 * whose sectors carry their own numbers and states. The logical sector number links the two:
 * reading derives it from the track map's offsets, and writing gets it from an index over the
 * archive's geometry. What has no place in a raw image does not stop the conversion to one but is
 * reported as a sentence in `lost`. Reading opens the image file, while the other direction only
 * builds its result in memory and leaves the writing to the caller.
 */
#include "runtime/platform/floppy/rawarchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "runtime/platform/floppy/archivediskette.h"
#include "runtime/platform/floppy/rawdiskette.h"

namespace zel {
namespace {

constexpr uint8_t kSizeCode512 = 2;
constexpr uint8_t kMissingFill = 0xF6;  // the bytes of a raw image where no sector is
// The formatted sectors of a track are collected as the bits of a 32-bit mask, one for each
// sector.
constexpr uint8_t kMostRawSectorsPerTrack = 32;

std::string place(const ArchivedTrack& track, const ArchivedSector& sector) {
  return "track " + std::to_string(track.cylinder) + "/" + std::to_string(track.head) + " sector " +
         std::to_string(sector.sector);
}

// What a raw image cannot hold of a sector in its numbering; empty when it
// holds it whole.
std::string lossOf(const ArchivedTrack& track, const ArchivedSector& sector) {
  // A sector with both a deleted mark and a data error falls to the default case, so only its data
  // error is reported.
  switch (sector.state) {
    case SectorData::Normal:
      return {};
    case SectorData::Deleted:
      return place(track, sector) + " has a deleted data mark, which a raw image cannot hold";
    case SectorData::Unavailable:
      return place(track, sector) + " has no data, kept as a damaged sector";
    default:
      return place(track, sector) + " has a data error, kept as a damaged sector";
  }
}

// A deleted mark alone is no damage: the bytes are good, and only the mark is lost.
bool damagedState(SectorData state) {
  return state == SectorData::DataError || state == SectorData::DeletedDataError || state == SectorData::Unavailable;
}

}  // namespace

bool readRawImage(const std::string& path, DisketteArchive& archive, std::string& why) {
  archive = DisketteArchive{};
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  struct stat info {};
  // Directories and devices are refused here, since the size taken from `info` below has a meaning
  // only for a regular file.
  if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    why = path + ": " + (fd < 0 ? std::strerror(errno) : "not a file");
    if (fd >= 0) ::close(fd);
    return false;
  }
  TrackMap map = TrackMap::load(path, static_cast<uint64_t>(info.st_size));
  std::vector<uint64_t> listed = damagedSectorsListed(path);
  std::set<uint64_t> damaged(listed.begin(), listed.end());
  uint8_t spt = map.sectorsPerTrack();
  // An image that is not formatted skips the loops and still succeeds, with an archive without
  // tracks.
  for (uint8_t cylinder = 0; map.formatted() && cylinder < map.cylinders(); ++cylinder)
    for (uint8_t head = 0; head < map.heads(); ++head) {
      ArchivedTrack track{recordingModeFor(spt), cylinder, head, {}};
      uint64_t first = map.trackOffsetBytes(cylinder, head) / kSectorBytes;
      for (uint8_t r = 1; r <= spt; ++r) {
        uint64_t logical = first + r - 1;
        // A sector that was never formatted is left out of its track altogether, which is
        // different from one that is there but unavailable.
        if (!map.hasSector(logical)) continue;
        ArchivedSector sector{cylinder, head, r, kSizeCode512, SectorData::Normal, std::vector<uint8_t>(kSectorBytes)};
        ssize_t n = ::pread(fd, sector.data.data(), kSectorBytes, static_cast<off_t>(logical * kSectorBytes));
        // A read error and a short read end the same way. The buffer is cleared so that no partly
        // filled sector passes for data, and this case goes before the damaged list: a listed
        // sector that cannot be read in full is unavailable, not a data error.
        if (n != static_cast<ssize_t>(kSectorBytes)) {
          sector.state = SectorData::Unavailable;  // past the end of a file cut short
          sector.data.clear();
        } else if (damaged.count(logical)) {
          sector.state = SectorData::DataError;
        }
        track.sectors.push_back(std::move(sector));
      }
      // A track with no formatted sector gets no entry in the archive.
      if (!track.sectors.empty()) archive.tracks.push_back(std::move(track));
    }
  ::close(fd);
  return true;
}

RawImage rawImageOf(const DisketteArchive& archive) {
  RawImage raw;
  ArchiveGeometry geometry = geometryOf(archive);
  if (!geometry.sectorsPerTrack) return raw;  // never formatted: an empty file
  // The result then has no bytes and no map, only the reason, so a caller must look at `lost`
  // before using it.
  if (geometry.sectorsPerTrack > kMostRawSectorsPerTrack) {
    raw.lost.push_back("its tracks have " + std::to_string(geometry.sectorsPerTrack) +
                       " sectors, more than a raw image's track map takes");
    return raw;
  }
  raw.map.startGeometry(geometry.sectorsPerTrack, geometry.heads, geometry.cylinders);
  // Everything starts as fill, so sectors that are missing, or that have no data to copy, keep it.
  raw.bytes.assign(geometry.sectorCount() * kSectorBytes, kMissingFill);
  std::vector<ArchivedSectorIndex> index = indexLogicalSectors(archive, geometry);
  // The archive sectors that found a place, as track and sector index; whatever is not in here at
  // the end is reported as left out.
  std::set<std::pair<int, int>> held;
  std::vector<uint32_t> masks(size_t{geometry.heads} * geometry.cylinders, 0);
  for (uint64_t logical = 0; logical < index.size(); ++logical) {
    if (!index[logical].found()) continue;
    held.insert({index[logical].track, index[logical].sector});
    const ArchivedTrack& track = archive.tracks[index[logical].track];
    const ArchivedSector& sector = track.sectors[index[logical].sector];
    // With 9 sectors a track, logical sector 22 belongs to mask 22 / 9 = 2 and sets bit 22 % 9 =
    // 4, the fifth sector. With two heads, mask 2 is cylinder 1, head 0, as the loop below splits
    // it.
    masks[logical / geometry.sectorsPerTrack] |= 1u << (logical % geometry.sectorsPerTrack);
    if (std::string loss = lossOf(track, sector); !loss.empty()) raw.lost.push_back(loss);
    // Logical numbers are visited in rising order, so this list comes out sorted and free of
    // duplicates.
    if (damagedState(sector.state)) raw.damaged.push_back(logical);
    // Data of another length is not copied, as it would leave a gap or run into the next sector.
    if (sector.data.size() == kSectorBytes)
      std::copy(sector.data.begin(), sector.data.end(), raw.bytes.begin() + logical * kSectorBytes);
  }
  for (size_t t = 0; t < masks.size(); ++t)
    raw.map.setTrack(static_cast<uint8_t>(t / geometry.heads), static_cast<uint8_t>(t % geometry.heads), masks[t]);
  // One logical number takes at most one archive sector, so when two claim the same place, the one
  // that was not indexed is reported here too.
  for (size_t t = 0; t < archive.tracks.size(); ++t)
    for (size_t s = 0; s < archive.tracks[t].sectors.size(); ++s)
      if (!held.count({static_cast<int>(t), static_cast<int>(s)}))
        raw.lost.push_back(place(archive.tracks[t], archive.tracks[t].sectors[s]) +
                           " lies outside the numbering of a raw image's tracks, and is left out");
  return raw;
}

// With no cylinders or no heads the archive is empty; with no sectors a track it has tracks
// without sectors.
DisketteArchive blankArchive(uint8_t sectorsPerTrack, uint8_t heads, uint8_t cylinders, uint8_t fill) {
  DisketteArchive archive;
  for (uint8_t cylinder = 0; cylinder < cylinders; ++cylinder)
    for (uint8_t head = 0; head < heads; ++head) {
      ArchivedTrack track{recordingModeFor(sectorsPerTrack), cylinder, head, {}};
      for (uint8_t r = 1; r <= sectorsPerTrack; ++r)
        track.sectors.push_back(
            {cylinder, head, r, kSizeCode512, SectorData::Normal, std::vector<uint8_t>(kSectorBytes, fill)});
      archive.tracks.push_back(std::move(track));
    }
  return archive;
}

}  // namespace zel
