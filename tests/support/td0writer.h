#pragma once
// A TeleDisk writer for the tests, made from the format's description and
// sharing nothing with the reader: it turns tracks and sectors into the
// bytes of a .TD0 file, plain or with advanced compression (an LZSS stream
// with adaptive Huffman coding that its own coder writes).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zel::test::td0 {

// How a sector's data block is stored.
enum class Encoding : uint8_t {
  Raw = 0,        // the bytes as they are
  Patterns = 1,   // runs of one 2-byte pattern
  Fragments = 2,  // literal runs and repeated patterns of 2 to 8 bytes
  Best = 0xFF,    // the shortest of the three
};

// What the sector header's CRC byte is computed over: the sector's bytes,
// or its header's first five bytes and the data block as stored.
enum class SectorCrc : uint8_t { OverData, OverStoredBlock };

// Sector flags as the format defines them.
inline constexpr uint8_t kDuplicate = 0x01;
inline constexpr uint8_t kCrcError = 0x02;
inline constexpr uint8_t kDeleted = 0x04;
inline constexpr uint8_t kSkipped = 0x10;
inline constexpr uint8_t kIdWithoutData = 0x20;
inline constexpr uint8_t kDataWithoutId = 0x40;

struct Sector {
  uint8_t cylinder = 0;
  uint8_t head = 0;
  uint8_t number = 1;
  uint8_t sizeCode = 2;
  uint8_t flags = 0;
  std::vector<uint8_t> data;  // 128 << sizeCode bytes, unless the flags say none follow
  Encoding encoding = Encoding::Best;
  SectorCrc crc = SectorCrc::OverData;
};

struct Track {
  uint8_t cylinder = 0;
  uint8_t head = 0;
  bool fm = false;  // bit 7 of the track header's head byte
  std::vector<Sector> sectors;
};

struct Image {
  bool advanced = false;  // "td": everything after the header compressed
  uint8_t sequence = 0;
  uint8_t version = 0x21;
  uint8_t dataRate = 0;  // 0 250 kbps, 1 300, 2 500; bit 7 FM
  uint8_t driveType = 1;
  uint8_t sides = 2;
  std::optional<std::string> comment;  // lines split by '\n'
  std::vector<Track> tracks;
  bool endMark = true;
};

// TeleDisk's CRC-16: polynomial A097h, MSB first.
uint16_t crc16(std::span<const uint8_t> bytes, uint16_t crc = 0);

// The whole file.
std::vector<uint8_t> write(const Image& image);

// The bytes after the 12-byte header as the image stores them before
// compression; `write` compresses these when `advanced` is set.
std::vector<uint8_t> body(const Image& image);

// An LZSS stream with adaptive Huffman coding (4096-byte ring preset to
// spaces, matches of 3 to 60 bytes) of `plain`; without matches when
// `literalsOnly`.
std::vector<uint8_t> compress(std::span<const uint8_t> plain, bool literalsOnly = false);

// The 12-byte image header, its CRC right.
std::vector<uint8_t> header(const Image& image);

// A raw image of 512-byte sectors, cylinder by cylinder and head by head,
// as the tracks of an image, sectors numbered from 1 in order.
std::vector<Track> tracksOfRaw(std::span<const uint8_t> raw, uint8_t cylinders, uint8_t heads, uint8_t sectors);

}  // namespace zel::test::td0
