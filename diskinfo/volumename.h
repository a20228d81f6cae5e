#pragma once
// A disk's volume label as DOS directory search presents it, and the read
// of a drive's boot sector.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/disklayout.h"

namespace zel {

class DosServices;

// 11 characters, blank-padded, no terminator: the label without its dot,
// or kNoVolumeName.
using VolumeName = std::array<char, 11>;
inline constexpr std::string_view kNoVolumeName = "( no name )";

// The DOS disk transfer area of a find first/next (its layout: find:: in
// base/disklayout.h).
struct FindArea {
  static constexpr size_t kAttribute = find::kFoundAttributes;
  static constexpr size_t kName = find::kName;
  static constexpr size_t kNameBytes = find::kNameBytes;
  std::array<uint8_t, find::kAreaBytes> bytes{};
};

// The label of the current DOS default drive (the caller selects the drive
// first). Any failure of the search, and a disk without a label, give
// kNoVolumeName; nothing is shown. `findArea` is the transfer area after
// the call.
void lookupVolumeName(DosServices& dos, FindArea& findArea, VolumeName& name);

// The found entry's name into `name` without its dot, blank-padded:
// "Formatte.d" gives "Formatted  ".
void copyVolumeName(const FindArea& findArea, VolumeName& name);

inline constexpr int kBootSectorBytes = 512;

// Logical sector 0 of `drive` (0 = A) into `buffer` by absolute disk read;
// `buffer` becomes the transfer area. The outcome is not looked at: after
// a failed read the buffer holds what it held before.
void readBootSector(DosServices& dos, uint8_t drive, std::span<uint8_t, kBootSectorBytes> buffer);

}  // namespace zel
