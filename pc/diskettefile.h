#pragma once
// A diskette file of any kind (a raw image, an ImageDisk or a TeleDisk
// image) as the logical sectors DOS sees on it, for the zelut disk
// commands: they work on those sectors in memory and put the file back
// whole, an ImageDisk file as its medium in a drive writes it.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/freshdiskette.h"
#include "runtime/platform/floppy/archivediskette.h"
#include "runtime/platform/floppy/diskettearchive.h"

namespace zel {

struct DisketteFile {
  std::optional<ArchiveKind> kind;  // nullopt: a raw image
  std::vector<uint8_t> sectors;     // the logical sectors; empty: never formatted
  std::vector<uint64_t> damaged;    // logical sectors that read with a CRC error
  DisketteArchive archive;          // an archive's tracks and comment, as read
  std::string header;               // an ImageDisk file's header line
};

// The diskette of the file at `path` whose bytes are `bytes`. Throws
// std::runtime_error, with the reason, for an archive that cannot be read.
DisketteFile readDisketteFile(const std::string& path, std::span<const uint8_t> bytes);

// "ImageDisk", "TeleDisk", or empty for a raw image.
std::string kindWords(const std::optional<ArchiveKind>& kind);

// The bytes of `file` with its logical sectors changed to `sectors`: a raw
// image's sectors as they are; an ImageDisk file's records with those
// sectors' data (compressed where one byte repeats), its header line and
// comment kept. Throws for a changed sector the archive does not hold.
std::vector<uint8_t> fileWithSectors(const DisketteFile& file, std::span<const uint8_t> sectors);

// A diskette formatted in `format`'s geometry holding `sectors`, as a file
// of `kept`'s kind: for an ImageDisk file the tracks a format program lays
// down (sectors numbered 1 up, 512 bytes), with `kept`'s header line and
// comment when it had them.
std::vector<uint8_t> formattedFile(const DisketteFile& kept, const FreshFormat& format,
                                   std::span<const uint8_t> sectors);

}  // namespace zel
