#pragma once
// The fresh system area of a formatted diskette: boot sector, first FAT
// sector, first root directory sector with the "Formatted" volume label,
// and the zero sectors that fill the rest of the FATs and the root.
#include <array>
#include <cstdint>

#include "diskette/diskettetype.h"

namespace zel {

inline constexpr int kSystemSectorBytes = 512;
inline constexpr int kZeroBlockSectors = 7;

struct SystemAreaImage {
  std::array<uint8_t, kSystemSectorBytes> bootSector{};
  std::array<uint8_t, kSystemSectorBytes> firstFatSector{};
  std::array<uint8_t, kSystemSectorBytes> firstRootSector{};
  std::array<uint8_t, kZeroBlockSectors * kSystemSectorBytes> zeroBlock{};
};

// The images of `type` as the program holds them before a label is
// stamped (time and date zero).
SystemAreaImage systemAreaImage(DisketteType type);

// The DOS directory forms of a time and a date.
constexpr uint16_t dosDirectoryTime(int hour, int minute, int second) {
  return static_cast<uint16_t>(hour * 2048 + minute * 32 + second / 2);
}
constexpr uint16_t dosDirectoryDate(int year, int month, int day) {
  return static_cast<uint16_t>((year - 1980) * 512 + month * 32 + day);
}

}  // namespace zel
