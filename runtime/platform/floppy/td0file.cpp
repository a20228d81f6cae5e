#include "runtime/platform/floppy/td0file.h"

#include <array>
#include <bitset>
#include <string_view>
#include <utility>

#include "base/littleendian.h"

// A TeleDisk file is a 12-byte image header, then (compressed as one LZSS
// stream with adaptive Huffman coding when the signature is "td") an
// optional comment block, the tracks, each a track header and its sectors,
// and a track header whose sector count is FFh. Every header carries a
// CRC-16 (polynomial A097h, preset 0), whole or as its low byte.
namespace zel {
namespace {

// Sane bounds for what a hostile file could ask for.
constexpr size_t kMaxExpandedBytes = size_t{16} << 20;  // the decompressed stream
constexpr size_t kMaxSectorBytes = size_t{8} << 20;     // all sector data together
constexpr uint8_t kMaxSizeCode = 6;                     // 8192-byte sectors

// ---------------------------------------------------------------- CRC-16

uint16_t teleDiskCrc(std::span<const uint8_t> bytes, uint16_t crc = 0) {
  for (uint8_t byte : bytes) {
    crc ^= static_cast<uint16_t>(byte << 8);
    for (int bit = 0; bit < 8; ++bit) crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0xA097 : crc << 1);
  }
  return crc;
}

// ------------------------------------------- advanced compression (LZHUF)

// The coder's constants: a 4096-byte ring preset to spaces, matches of 3
// to 60 bytes, and an alphabet of 256 literals and 58 match lengths.
constexpr size_t kRingBytes = 4096;
constexpr size_t kLookahead = 60;
constexpr int kThreshold = 2;
constexpr int kSymbols = 256 - kThreshold + kLookahead;  // 314 leaves
constexpr int kNodes = 2 * kSymbols - 1;                 // 627 nodes, the root last
constexpr int kRoot = kNodes - 1;
constexpr uint16_t kMaxFrequency = 0x8000;  // the root's count that halves every count

// The upper 6 bits of a match position are sent with a fixed prefix code:
// 1 value in 3 bits, 3 in 4, 8 in 5, 12 in 6, 24 in 7 and 16 in 8 bits.
// Read 8 bits ahead, the code's value and its length follow from the byte.
struct PositionCodes {
  std::array<uint8_t, 256> upper{};   // the upper 6 bits the byte starts
  std::array<uint8_t, 256> length{};  // how many bits of the byte that code takes
};

constexpr PositionCodes makePositionCodes() {
  constexpr std::array<std::pair<int, int>, 6> groups{{{1, 3}, {3, 4}, {8, 5}, {12, 6}, {24, 7}, {16, 8}}};
  PositionCodes codes;
  int byte = 0;
  int value = 0;
  for (auto [count, bits] : groups) {
    for (int i = 0; i < count; ++i, ++value) {
      for (int n = 0; n < 1 << (8 - bits); ++n, ++byte) {
        codes.upper[byte] = static_cast<uint8_t>(value);
        codes.length[byte] = static_cast<uint8_t>(bits);
      }
    }
  }
  return codes;
}
constexpr PositionCodes kPositionCodes = makePositionCodes();

// Bits of the compressed stream, first bit the byte's highest.
class BitReader {
 public:
  explicit BitReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  // False when the stream has no more bits.
  bool bit(int& out) {
    if (at_ >= bytes_.size() * 8) return false;
    out = bytes_[at_ / 8] >> (7 - at_ % 8) & 1;
    ++at_;
    return true;
  }
  bool bits(int count, int& out) {
    out = 0;
    for (int i = 0, b = 0; i < count; ++i) {
      if (!bit(b)) return false;
      out = out << 1 | b;
    }
    return true;
  }

 private:
  std::span<const uint8_t> bytes_;
  size_t at_ = 0;
};

// The adaptive Huffman tree of the symbols. Nodes are kept in order of
// count; the children of node n are child_[n] and child_[n] + 1, and a
// child index of kNodes or more names the leaf of symbol index - kNodes.
// After each symbol its leaf's count and its ancestors' grow by one, a node
// whose count passes the next node's trading places with the last node of
// a smaller count, so that both sides keep the tree as it was.
class AdaptiveTree {
 public:
  AdaptiveTree() {
    for (int i = 0; i < kSymbols; ++i) {
      count_[i] = 1;
      child_[i] = i + kNodes;
      parent_[i + kNodes] = i;
    }
    for (int i = 0, n = kSymbols; n < kNodes; i += 2, ++n) join(n, i);
    count_[kNodes] = 0xFFFF;  // a guard above every count
    parent_[kRoot] = 0;
  }

  // False when the stream ends inside the symbol's code.
  bool decode(BitReader& in, int& symbol) {
    int node = child_[kRoot];
    for (int bit = 0; node < kNodes; node = child_[node + bit]) {
      if (!in.bit(bit)) return false;
    }
    symbol = node - kNodes;
    update(symbol);
    return true;
  }

 private:
  void join(int node, int firstChild) {
    count_[node] = static_cast<uint16_t>(count_[firstChild] + count_[firstChild + 1]);
    child_[node] = firstChild;
    parent_[firstChild] = parent_[firstChild + 1] = node;
  }

  void adopt(int node, int child) {
    child_[node] = child;
    parent_[child] = node;
    if (child < kNodes) parent_[child + 1] = node;
  }

  // The leaf's own node may be node 0, so the walk stops on reaching the
  // root, whose parent is 0, not on meeting node 0.
  void update(int symbol) {
    if (count_[kRoot] == kMaxFrequency) rebuild();
    int node = parent_[symbol + kNodes];
    do {
      uint16_t grown = ++count_[node];
      if (grown <= count_[node + 1]) continue;
      int last = node + 1;
      while (grown > count_[last + 1]) ++last;
      count_[node] = count_[last];
      count_[last] = grown;
      int mine = child_[node];
      int theirs = child_[last];
      adopt(last, mine);
      adopt(node, theirs);
      node = last;
    } while ((node = parent_[node]) != 0);
  }

  // Halves every leaf's count and builds the inner nodes again in order.
  void rebuild() {
    int leaves = 0;
    for (int n = 0; n < kNodes; ++n) {
      if (child_[n] < kNodes) continue;
      count_[leaves] = static_cast<uint16_t>((count_[n] + 1) / 2);
      child_[leaves] = child_[n];
      ++leaves;
    }
    for (int first = 0, n = kSymbols; n < kNodes; first += 2, ++n) {
      uint16_t sum = static_cast<uint16_t>(count_[first] + count_[first + 1]);
      int place = n;
      while (sum < count_[place - 1]) --place;
      for (int k = n; k > place; --k) {
        count_[k] = count_[k - 1];
        child_[k] = child_[k - 1];
      }
      count_[place] = sum;
      child_[place] = first;
    }
    for (int n = 0; n < kNodes; ++n) {
      int child = child_[n];
      parent_[child] = n;
      if (child < kNodes) parent_[child + 1] = n;
    }
  }

  std::array<uint16_t, kNodes + 1> count_{};
  std::array<int, kNodes> child_{};
  std::array<int, kNodes + kSymbols> parent_{};
};

// The distance back of a match: 6 upper bits by prefix code, 6 lower plain.
bool decodePosition(BitReader& in, int& position) {
  int byte = 0;
  if (!in.bits(8, byte)) return false;
  int upper = kPositionCodes.upper[byte];
  int extra = 0;
  if (!in.bits(kPositionCodes.length[byte] - 2, extra)) return false;
  int low = (byte << (kPositionCodes.length[byte] - 2) | extra) & 0x3F;
  position = upper << 6 | low;
  return true;
}

// Expands a whole compressed stream. It has no end mark: it ends where its
// bits do, so a symbol cut off by the end (the padding of the last byte)
// ends it too. False when it would grow past kMaxExpandedBytes.
bool expand(std::span<const uint8_t> packed, std::vector<uint8_t>& out, std::string& why) {
  BitReader in(packed);
  AdaptiveTree tree;
  std::array<uint8_t, kRingBytes> ring;
  ring.fill(' ');
  size_t at = kRingBytes - kLookahead;
  auto put = [&](uint8_t byte) {
    out.push_back(byte);
    ring[at] = byte;
    at = (at + 1) % kRingBytes;
  };
  for (int symbol = 0; tree.decode(in, symbol);) {
    if (out.size() > kMaxExpandedBytes) {
      why = "the TeleDisk image is damaged: its compressed data expands past 16 MB";
      return false;
    }
    if (symbol < 256) {
      put(static_cast<uint8_t>(symbol));
      continue;
    }
    int position = 0;
    if (!decodePosition(in, position)) break;
    size_t from = (at + kRingBytes - static_cast<size_t>(position) - 1) % kRingBytes;
    for (int i = 0; i < symbol - 255 + kThreshold; ++i) put(ring[(from + i) % kRingBytes]);
  }
  return true;
}

// ------------------------------------------------------------ the records

// The bytes of the image after its header, read front to back; a take
// that the bytes left cannot give fails and takes nothing.
class Records {
 public:
  explicit Records(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  bool take(size_t count, std::span<const uint8_t>& out) {
    if (bytes_.size() - at_ < count) return false;
    out = bytes_.subspan(at_, count);
    at_ += count;
    return true;
  }
  bool take(uint8_t& out) {
    std::span<const uint8_t> one;
    if (!take(1, one)) return false;
    out = one[0];
    return true;
  }
  // Where the next byte is, and the bytes taken since such a place.
  size_t mark() const { return at_; }
  std::span<const uint8_t> since(size_t mark) const { return bytes_.subspan(mark, at_ - mark); }

 private:
  std::span<const uint8_t> bytes_;
  size_t at_ = 0;
};

std::string damaged(std::string_view what) { return "the TeleDisk image is damaged: " + std::string(what); }

std::string endsEarly(std::string_view where) { return damaged("it ends early, in " + std::string(where)); }

struct ImageHeader {
  bool compressed = false;
  uint8_t version = 0;
  uint8_t dataRate = 0;  // 0 250 kbps, 1 300 kbps, 2 500 kbps; bit 7 FM
  bool hasComment = false;
};

// Image header offsets.
constexpr size_t kHeaderBytes = 12;
constexpr size_t kSequence = 2;
constexpr size_t kVersion = 4;
constexpr size_t kDataRate = 5;
constexpr size_t kStepping = 7;
constexpr size_t kHeaderCrc = 10;
constexpr uint8_t kCommentFlag = 0x80;
constexpr uint8_t kFmFlag = 0x80;

bool readImageHeader(std::span<const uint8_t> bytes, ImageHeader& header, std::string& why) {
  if (!looksLikeTeleDisk(bytes)) {
    why = "not a TeleDisk image (it does not begin with \"TD\" or \"td\")";
    return false;
  }
  if (bytes.size() < kHeaderBytes) {
    why = endsEarly("the image header");
    return false;
  }
  if (teleDiskCrc(bytes.first(kHeaderCrc)) != load16(bytes, kHeaderCrc)) {
    why = damaged("the image header's CRC does not match");
    return false;
  }
  if (bytes[kSequence] != 0) {
    why = "the TeleDisk image is volume " + std::to_string(bytes[kSequence] + 1) +
          " of a set of several; only whole single-volume images can be read";
    return false;
  }
  header.compressed = bytes[0] == 't';
  header.version = bytes[kVersion];
  header.dataRate = bytes[kDataRate];
  header.hasComment = (bytes[kStepping] & kCommentFlag) != 0;
  if ((header.dataRate & 0x03) == 3) {
    why = damaged("its data rate code 3 is not one TeleDisk writes");
    return false;
  }
  if (header.compressed && header.version < 0x20) {
    why =
        "the TeleDisk image was made by TeleDisk 1.x with advanced compression, which cannot be read; "
        "make it again with TeleDisk 2 or without advanced compression";
    return false;
  }
  return true;
}

// The comment block: CRC, length, six bytes of date and time, then lines
// each ended by NUL. The CRC covers all of the block after itself.
bool readComment(Records& in, std::string& comment, std::string& why) {
  std::span<const uint8_t> head;
  std::span<const uint8_t> text;
  if (!in.take(10, head) || !in.take(load16(head, 2), text)) {
    why = endsEarly("the comment");
    return false;
  }
  if (teleDiskCrc(text, teleDiskCrc(head.subspan(2))) != load16(head, 0)) {
    why = damaged("the comment's CRC does not match");
    return false;
  }
  std::string joined(text.begin(), text.end());
  while (!joined.empty() && joined.back() == '\0') joined.pop_back();
  for (char& c : joined) {
    if (c == '\0') c = '\n';
  }
  comment = std::move(joined);
  return true;
}

// Sector header offsets and flags.
constexpr size_t kSectorHeaderBytes = 6;
constexpr size_t kSizeCode = 3;
constexpr size_t kFlags = 4;
constexpr size_t kSectorCrc = 5;
constexpr uint8_t kDuplicate = 0x01;
constexpr uint8_t kCrcError = 0x02;
constexpr uint8_t kDeletedData = 0x04;
constexpr uint8_t kSkipped = 0x10;  // left out as unallocated in the FAT
constexpr uint8_t kIdWithoutData = 0x20;
constexpr uint8_t kDataWithoutId = 0x40;  // no address field: no sector a PC can read

std::string sectorName(std::span<const uint8_t> header) {
  return "sector " + std::to_string(header[2]) + " (cylinder " + std::to_string(header[0]) + ", head " +
         std::to_string(header[1]) + ")";
}

// Encoding 1: pairs of a 16-bit count and a 2-byte pattern repeated that often.
bool expandPatterns(std::span<const uint8_t> block, std::vector<uint8_t>& data, size_t sizeBytes) {
  for (size_t at = 0; at < block.size(); at += 4) {
    if (block.size() - at < 4) return false;
    size_t repeats = load16(block, at);
    if (repeats * 2 > sizeBytes - data.size()) return false;
    for (size_t i = 0; i < repeats; ++i) data.insert(data.end(), &block[at + 2], &block[at + 4]);
  }
  return true;
}

// Encoding 2: fragments, each a literal run (00h, count, bytes) or a
// pattern of 2 x n bytes (n, repeat count, the pattern) repeated.
bool expandFragments(std::span<const uint8_t> block, std::vector<uint8_t>& data, size_t sizeBytes) {
  for (size_t at = 0; at < block.size();) {
    if (block.size() - at < 2) return false;
    size_t kind = block[at];
    size_t count = block[at + 1];
    size_t patternBytes = kind == 0 ? count : kind * 2;
    size_t repeats = kind == 0 ? 1 : count;
    at += 2;
    if (block.size() - at < patternBytes || patternBytes * repeats > sizeBytes - data.size()) return false;
    for (size_t i = 0; i < repeats; ++i) data.insert(data.end(), &block[at], &block[at + patternBytes]);
    at += patternBytes;
  }
  return true;
}

// Encoding 0: the sector's bytes as they are.
bool copyRaw(std::span<const uint8_t> block, std::vector<uint8_t>& data, size_t sizeBytes) {
  if (block.size() != sizeBytes) return false;
  data.assign(block.begin(), block.end());
  return true;
}

using Expander = bool (*)(std::span<const uint8_t>, std::vector<uint8_t>&, size_t);
constexpr std::array<Expander, 3> kEncodings{copyRaw, expandPatterns, expandFragments};

// The sector's data block: its length (the encoding byte included), the
// encoding, the encoded bytes, which must give the sector exactly.
// `stored` is the block as the file holds it, length field included.
bool readSectorData(Records& in, std::span<const uint8_t> header, std::vector<uint8_t>& data,
                    std::span<const uint8_t>& stored, std::string& why) {
  size_t start = in.mark();
  std::span<const uint8_t> lengthField;
  std::span<const uint8_t> block;
  if (!in.take(2, lengthField) || !in.take(load16(lengthField, 0), block)) {
    why = endsEarly("the data of " + sectorName(header));
    return false;
  }
  stored = in.since(start);
  if (block.empty() || block[0] >= kEncodings.size()) {
    std::string encoding = block.empty() ? "no encoding" : "an unknown encoding " + std::to_string(block[0]);
    why = damaged("the data of " + sectorName(header) + " has " + encoding);
    return false;
  }
  size_t sizeBytes = size_t{128} << header[kSizeCode];
  data.clear();
  data.reserve(sizeBytes);
  if (!kEncodings[block[0]](block.subspan(1), data, sizeBytes) || data.size() != sizeBytes) {
    why = damaged("the data of " + sectorName(header) + " does not give its " + std::to_string(sizeBytes) + " bytes");
    return false;
  }
  return true;
}

// Descriptions of the format differ on what the sector header's CRC byte
// covers: the sector's bytes, or the header's first five bytes and the
// data block as stored. Either one matching is a sound sector.
bool sectorCrcMatches(std::span<const uint8_t> header, std::span<const uint8_t> data,
                      std::span<const uint8_t> encoded) {
  uint8_t stored = header[kSectorCrc];
  if (static_cast<uint8_t>(teleDiskCrc(data)) == stored) return true;
  return static_cast<uint8_t>(teleDiskCrc(encoded, teleDiskCrc(header.first(kSectorCrc)))) == stored;
}

SectorData stateOf(uint8_t flags) {
  if (flags & (kSkipped | kIdWithoutData)) return SectorData::Unavailable;
  constexpr std::array<SectorData, 4> states{SectorData::Normal, SectorData::DataError, SectorData::Deleted,
                                             SectorData::DeletedDataError};
  return states[(flags & kCrcError ? 1 : 0) | (flags & kDeletedData ? 2 : 0)];
}

// Where a sector already on the track has the number of a duplicate.
ArchivedSector* sameNumber(ArchivedTrack& track, uint8_t number) {
  for (ArchivedSector& sector : track.sectors) {
    if (sector.sector == number) return &sector;
  }
  return nullptr;
}

// A sector Teledisk marked as read twice on its track replaces the first
// reading only when that one failed and this one did not.
void keepSector(ArchivedTrack& track, ArchivedSector sector, uint8_t flags) {
  ArchivedSector* earlier = flags & kDuplicate ? sameNumber(track, sector.sector) : nullptr;
  if (earlier == nullptr) {
    track.sectors.push_back(std::move(sector));
    return;
  }
  bool earlierBad = earlier->state == SectorData::Unavailable || earlier->state == SectorData::DataError ||
                    earlier->state == SectorData::DeletedDataError;
  bool thisGood = sector.state == SectorData::Normal || sector.state == SectorData::Deleted;
  if (earlierBad && thisGood) *earlier = std::move(sector);
}

bool readSector(Records& in, ArchivedTrack& track, size_t& sectorBytes, std::string& why) {
  std::span<const uint8_t> header;
  if (!in.take(kSectorHeaderBytes, header)) {
    why = endsEarly("a sector header of cylinder " + std::to_string(track.cylinder) + ", head " +
                    std::to_string(track.head));
    return false;
  }
  uint8_t flags = header[kFlags];
  if (header[kSizeCode] > kMaxSizeCode) {
    why = damaged(sectorName(header) + " has the size code " + std::to_string(header[kSizeCode]));
    return false;
  }
  ArchivedSector sector{header[0], header[1], header[2], header[kSizeCode], stateOf(flags), {}};
  if (sector.state != SectorData::Unavailable) {
    std::span<const uint8_t> encoded;
    if (!readSectorData(in, header, sector.data, encoded, why)) return false;
    if (!sectorCrcMatches(header, sector.data, encoded)) {
      why = damaged("the CRC of " + sectorName(header) + " does not match");
      return false;
    }
    sectorBytes += sector.data.size();
    if (sectorBytes > kMaxSectorBytes) {
      why = damaged("it holds more sector data than any diskette (over 8 MB)");
      return false;
    }
  }
  if (!(flags & kDataWithoutId)) keepSector(track, std::move(sector), flags);
  return true;
}

// How a track was recorded, by data rate (0 to 2) and FM or MFM.
RecordingMode modeOf(uint8_t dataRate, bool fm) {
  constexpr std::array<RecordingMode, 3> mfm{RecordingMode::Mfm250, RecordingMode::Mfm300, RecordingMode::Mfm500};
  constexpr std::array<RecordingMode, 3> single{RecordingMode::Fm250, RecordingMode::Fm300, RecordingMode::Fm500};
  return (fm ? single : mfm)[dataRate & 0x03];
}

constexpr uint8_t kEndOfImage = 0xFF;

// Reads track headers and their sectors up to the end mark. A track
// recorded without sectors was not formatted and is left out.
bool readTracks(Records& in, const ImageHeader& image, DisketteArchive& archive, std::string& why) {
  std::bitset<512> seen;
  size_t sectorBytes = 0;
  for (;;) {
    uint8_t sectorCount = 0;
    std::span<const uint8_t> rest;
    if (!in.take(sectorCount)) {
      why = endsEarly("a track header (the end mark is missing)");
      return false;
    }
    if (sectorCount == kEndOfImage) return true;
    if (!in.take(3, rest)) {
      why = endsEarly("a track header");
      return false;
    }
    std::array<uint8_t, 3> fields{sectorCount, rest[0], rest[1]};
    uint8_t cylinder = fields[1];
    uint8_t head = fields[2] & 0x01;
    std::string where = "cylinder " + std::to_string(cylinder) + ", head " + std::to_string(head);
    if (static_cast<uint8_t>(teleDiskCrc(fields)) != rest[2]) {
      why = damaged("the CRC of the track header of " + where + " does not match");
      return false;
    }
    if (seen.test(cylinder * 2u + head)) {
      why = damaged("the track of " + where + " is recorded twice");
      return false;
    }
    seen.set(cylinder * 2u + head);
    bool fm = (image.dataRate & kFmFlag) || (fields[2] & kFmFlag);
    ArchivedTrack track{modeOf(image.dataRate, fm), cylinder, head, {}};
    for (int i = 0; i < sectorCount; ++i) {
      if (!readSector(in, track, sectorBytes, why)) return false;
    }
    if (!track.sectors.empty()) archive.tracks.push_back(std::move(track));
  }
}

}  // namespace

bool looksLikeTeleDisk(std::span<const uint8_t> bytes) {
  return bytes.size() >= 2 && ((bytes[0] == 'T' && bytes[1] == 'D') || (bytes[0] == 't' && bytes[1] == 'd'));
}

bool readTeleDisk(std::span<const uint8_t> bytes, DisketteArchive& archive, std::string& why) {
  ImageHeader header;
  if (!readImageHeader(bytes, header, why)) return false;
  std::span<const uint8_t> rest = bytes.subspan(kHeaderBytes);
  std::vector<uint8_t> expanded;
  if (header.compressed) {
    if (!expand(rest, expanded, why)) return false;
    rest = expanded;
  }
  Records in(rest);
  DisketteArchive read;
  if (header.hasComment && !readComment(in, read.comment, why)) return false;
  if (!readTracks(in, header, read, why)) return false;
  archive = std::move(read);
  return true;
}

}  // namespace zel
