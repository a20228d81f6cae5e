#include "pc/diskettefile.h"

#include <algorithm>
#include <stdexcept>

#include "runtime/platform/floppy/imdfile.h"
#include "runtime/platform/floppy/rawarchive.h"
#include "runtime/platform/floppy/rawdiskette.h"
#include "runtime/platform/floppy/td0file.h"

namespace zel {
namespace {

constexpr uint8_t kHeads = 2;

std::vector<uint8_t> imageDiskOf(const DisketteArchive& archive, const std::string& header) {
  return writeImageDisk(archive, {.compress = true, .stamp = {}, .header = header});
}

// The file's archive with the data of every logical sector that `sectors`
// changed from the file's own.
DisketteArchive withSectors(const DisketteFile& file, std::span<const uint8_t> sectors) {
  DisketteArchive archive = file.archive;
  ArchiveGeometry geometry = geometryOf(archive);
  std::vector<ArchivedSectorIndex> index = indexLogicalSectors(archive, geometry);
  for (uint64_t logical = 0; logical < index.size(); ++logical) {
    auto now = sectors.subspan(logical * kSectorBytes, kSectorBytes);
    auto was = std::span<const uint8_t>(file.sectors).subspan(logical * kSectorBytes, kSectorBytes);
    if (std::equal(now.begin(), now.end(), was.begin())) continue;
    if (!index[logical].found())
      throw std::runtime_error("sector " + std::to_string(logical) +
                               " is not on the diskette (its track was never formatted so)");
    ArchivedSector& sector = archive.tracks[index[logical].track].sectors[index[logical].sector];
    sector.data.assign(now.begin(), now.end());
  }
  return archive;
}

}  // namespace

DisketteFile readDisketteFile(const std::string& path, std::span<const uint8_t> bytes) {
  DisketteFile file;
  file.kind = archiveKindOf(path);
  if (!file.kind) {
    file.sectors.assign(bytes.begin(), bytes.end());
    file.damaged = damagedSectorsListed(path);
    return file;
  }
  if (bytes.empty()) return file;  // a new diskette, never formatted
  std::string why;
  bool read = *file.kind == ArchiveKind::TeleDisk ? readTeleDisk(bytes, file.archive, why)
                                                  : readImageDisk(bytes, file.archive, why, &file.header);
  if (!read) throw std::runtime_error("cannot be read as " + kindWords(file.kind) + ": " + why);
  RawImage raw = rawImageOf(file.archive);
  file.sectors = std::move(raw.bytes);
  file.damaged = std::move(raw.damaged);
  return file;
}

std::string kindWords(const std::optional<ArchiveKind>& kind) {
  if (!kind) return {};
  return *kind == ArchiveKind::TeleDisk ? "TeleDisk" : "ImageDisk";
}

std::vector<uint8_t> fileWithSectors(const DisketteFile& file, std::span<const uint8_t> sectors) {
  if (!file.kind) return {sectors.begin(), sectors.end()};
  if (*file.kind == ArchiveKind::TeleDisk) throw std::runtime_error("a TeleDisk image is only read");
  if (sectors.size() != file.sectors.size())
    throw std::runtime_error("the diskette's size changed");  // never: the sectors are the file's own
  return imageDiskOf(withSectors(file, sectors), file.header);
}

std::vector<uint8_t> formattedFile(const DisketteFile& kept, const FreshFormat& format,
                                   std::span<const uint8_t> sectors) {
  if (!kept.kind) return {sectors.begin(), sectors.end()};
  if (*kept.kind == ArchiveKind::TeleDisk) throw std::runtime_error("a TeleDisk image is only read");
  auto spt = static_cast<uint8_t>(format.sectorsPerTrack);
  auto cylinders = static_cast<uint8_t>(format.totalSectors / (spt * kHeads));
  DisketteFile blank;
  blank.kind = kept.kind;
  blank.archive = blankArchive(spt, kHeads, cylinders, kFormatFillByte);
  blank.archive.comment = kept.archive.comment;
  blank.header = kept.header;
  blank.sectors.assign(sectors.size(), kFormatFillByte);
  return imageDiskOf(withSectors(blank, sectors), blank.header);
}

}  // namespace zel
