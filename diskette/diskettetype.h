#pragma once
// The two kinds of 5 1/4" diskette the format programs make, and their
// fixed geometry.
#include <cstdint>

namespace zel {

enum class DisketteType : uint8_t { DD = 0, HD = 1 };

struct DisketteGeometry {
  uint32_t capacityBytes = 0;
  uint8_t cylinders = 0;  // tracks per side
  uint8_t heads = 2;
  uint8_t sectorsPerTrack = 0;
  uint8_t sizeCode = 2;  // N: 512 bytes
  uint16_t bytesPerSector = 512;
  uint8_t mediaType = 0;  // AL for INT 13h 17h
};

inline constexpr DisketteGeometry kDiskettes[] = {
    {368'640, 40, 2, 9, 2, 512, 2},     // DD, 360 KB
    {1'228'800, 80, 2, 15, 2, 512, 3},  // HD, 1.2 MB
};

constexpr const DisketteGeometry& geometryOf(DisketteType type) { return kDiskettes[static_cast<int>(type)]; }

inline constexpr int kMaxSectorsPerTrack = 15;

}  // namespace zel
