#pragma once
// Little-endian 16- and 32-bit fields, as the PC lays them out in sectors,
// directory entries, control blocks and find data.
#include <cstddef>
#include <cstdint>
#include <span>

namespace zel {

inline uint16_t load16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }
inline uint32_t load32(const uint8_t* at) { return load16(at) | static_cast<uint32_t>(load16(at + 2)) << 16; }
inline void store16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}
inline void store32(uint8_t* at, uint32_t value) {
  store16(at, static_cast<uint16_t>(value));
  store16(at + 2, static_cast<uint16_t>(value >> 16));
}

// The same at `offset` in `bytes`.
inline uint16_t load16(std::span<const uint8_t> bytes, size_t offset) { return load16(&bytes[offset]); }
inline uint32_t load32(std::span<const uint8_t> bytes, size_t offset) { return load32(&bytes[offset]); }
inline void store16(std::span<uint8_t> bytes, size_t offset, uint16_t value) { store16(&bytes[offset], value); }
inline void store32(std::span<uint8_t> bytes, size_t offset, uint32_t value) { store32(&bytes[offset], value); }

}  // namespace zel
