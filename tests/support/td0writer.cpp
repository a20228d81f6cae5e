#include "tests/support/td0writer.h"

#include <algorithm>
#include <array>

namespace zel::test::td0 {
namespace {

void put16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value & 0xFF));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

// ------------------------------------------------------ sector encodings

std::vector<uint8_t> encodePatterns(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out;
  for (size_t at = 0; at < data.size();) {
    uint8_t a = data[at];
    uint8_t b = data[at + 1];
    size_t end = at;
    while (end + 1 < data.size() && data[end] == a && data[end + 1] == b && (end - at) / 2 < 0xFFFF) end += 2;
    put16(out, static_cast<uint16_t>((end - at) / 2));
    out.push_back(a);
    out.push_back(b);
    at = end;
  }
  return out;
}

// How often the 2n bytes at `at` repeat from there on (at most 255).
size_t repeatsAt(const std::vector<uint8_t>& data, size_t at, size_t n) {
  size_t unit = 2 * n;
  if (data.size() - at < unit) return 0;
  size_t count = 1;
  while (count < 255 && data.size() - at >= (count + 1) * unit &&
         std::equal(data.begin() + at, data.begin() + at + unit, data.begin() + at + count * unit))
    ++count;
  return count;
}

std::vector<uint8_t> encodeFragments(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out;
  std::vector<uint8_t> literal;
  auto flush = [&] {
    if (literal.empty()) return;
    out.push_back(0);
    out.push_back(static_cast<uint8_t>(literal.size()));
    out.insert(out.end(), literal.begin(), literal.end());
    literal.clear();
  };
  for (size_t at = 0; at < data.size();) {
    size_t bestN = 0;
    size_t bestCovered = 0;
    for (size_t n = 1; n <= 4; ++n) {
      size_t count = repeatsAt(data, at, n);
      if (count >= 2 && count * 2 * n > bestCovered + 2) bestN = n, bestCovered = count * 2 * n;
    }
    if (bestN == 0) {
      literal.push_back(data[at++]);
      if (literal.size() == 255) flush();
      continue;
    }
    flush();
    out.push_back(static_cast<uint8_t>(bestN));
    out.push_back(static_cast<uint8_t>(bestCovered / (2 * bestN)));
    out.insert(out.end(), data.begin() + at, data.begin() + at + 2 * bestN);
    at += bestCovered;
  }
  flush();
  return out;
}

std::vector<uint8_t> encodeAs(Encoding encoding, const std::vector<uint8_t>& data) {
  if (encoding == Encoding::Patterns) return encodePatterns(data);
  if (encoding == Encoding::Fragments) return encodeFragments(data);
  return data;
}

// The data block as stored: its length, the encoding, the encoded bytes.
std::vector<uint8_t> storedBlock(const Sector& sector) {
  Encoding chosen = sector.encoding;
  std::vector<uint8_t> encoded;
  if (chosen == Encoding::Best) {
    chosen = Encoding::Raw;
    encoded = sector.data;
    for (Encoding other : {Encoding::Patterns, Encoding::Fragments}) {
      std::vector<uint8_t> candidate = encodeAs(other, sector.data);
      if (candidate.size() < encoded.size()) chosen = other, encoded = std::move(candidate);
    }
  } else {
    encoded = encodeAs(chosen, sector.data);
  }
  std::vector<uint8_t> block;
  put16(block, static_cast<uint16_t>(encoded.size() + 1));
  block.push_back(static_cast<uint8_t>(chosen));
  block.insert(block.end(), encoded.begin(), encoded.end());
  return block;
}

void writeSector(const Sector& sector, std::vector<uint8_t>& out) {
  std::vector<uint8_t> head{sector.cylinder, sector.head, sector.number, sector.sizeCode, sector.flags};
  bool hasData = (sector.flags & (kSkipped | kIdWithoutData)) == 0;
  std::vector<uint8_t> block = hasData ? storedBlock(sector) : std::vector<uint8_t>{};
  uint16_t crc = crc16(sector.data);
  if (sector.crc == SectorCrc::OverStoredBlock) crc = crc16(block, crc16(head));
  out.insert(out.end(), head.begin(), head.end());
  out.push_back(static_cast<uint8_t>(crc & 0xFF));
  out.insert(out.end(), block.begin(), block.end());
}

void writeComment(const std::string& text, std::vector<uint8_t>& out) {
  std::vector<uint8_t> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.insert(lines.end(), text.begin() + start, text.begin() + end);
    lines.push_back(0);
  }
  lines.insert(lines.end(), text.begin() + start, text.end());
  lines.push_back(0);
  std::vector<uint8_t> block;
  put16(block, static_cast<uint16_t>(lines.size()));
  for (uint8_t field : {126, 11, 31, 23, 59, 58}) block.push_back(field);  // 2026-12-31 23:59:58
  block.insert(block.end(), lines.begin(), lines.end());
  put16(out, crc16(block));
  out.insert(out.end(), block.begin(), block.end());
}

// ------------------------------------------------- the LZSS-Huffman coder

constexpr int kRing = 4096;
constexpr int kLongest = 60;
constexpr int kShortest = 3;
constexpr int kLeaves = 256 + kLongest - kShortest + 1;  // 314
constexpr int kAll = 2 * kLeaves - 1;
constexpr int kTop = kAll - 1;

class BitSink {
 public:
  void put(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      pending_ = static_cast<uint8_t>(pending_ << 1 | (value >> i & 1));
      if (++filled_ == 8) bytes_.push_back(pending_), pending_ = 0, filled_ = 0;
    }
  }
  std::vector<uint8_t> finish() {
    if (filled_ > 0) bytes_.push_back(static_cast<uint8_t>(pending_ << (8 - filled_)));
    return std::move(bytes_);
  }

 private:
  std::vector<uint8_t> bytes_;
  uint8_t pending_ = 0;
  int filled_ = 0;
};

// Weights kept in ascending order over the node slots; slot s has the
// children kid[s] and kid[s] + 1, a kid of kAll or more being a leaf.
class Model {
 public:
  Model() {
    for (int s = 0; s < kLeaves; ++s) weight[s] = 1, kid[s] = kAll + s, up[kAll + s] = s;
    for (int s = kLeaves, first = 0; s < kAll; ++s, first += 2) {
      weight[s] = static_cast<uint16_t>(weight[first] + weight[first + 1]);
      kid[s] = first;
      up[first] = up[first + 1] = s;
    }
    weight[kAll] = 0xFFFF;
    up[kTop] = 0;
  }

  void encode(int symbol, BitSink& sink) {
    std::vector<int> bits;
    for (int slot = up[kAll + symbol]; slot != kTop; slot = up[slot]) bits.push_back(slot - kid[up[slot]]);
    for (auto bit = bits.rbegin(); bit != bits.rend(); ++bit) sink.put(static_cast<uint32_t>(*bit), 1);
    grow(symbol);
  }

 private:
  void link(int slot, int child) {
    kid[slot] = child;
    up[child] = slot;
    if (child < kAll) up[child + 1] = slot;
  }

  void grow(int symbol) {
    if (weight[kTop] == 0x8000) halve();
    int slot = up[kAll + symbol];
    while (true) {
      uint16_t w = ++weight[slot];
      if (w > weight[slot + 1]) {
        int to = slot + 1;
        while (weight[to + 1] < w) ++to;
        weight[slot] = weight[to];
        weight[to] = w;
        int a = kid[slot];
        int b = kid[to];
        link(to, a);
        link(slot, b);
        slot = to;
      }
      slot = up[slot];
      if (slot == 0) break;
    }
  }

  void halve() {
    int n = 0;
    for (int s = 0; s < kAll; ++s) {
      if (kid[s] >= kAll) weight[n] = static_cast<uint16_t>((weight[s] + 1) / 2), kid[n] = kid[s], ++n;
    }
    for (int s = kLeaves, first = 0; s < kAll; ++s, first += 2) {
      uint16_t w = static_cast<uint16_t>(weight[first] + weight[first + 1]);
      int at = s - 1;
      while (w < weight[at]) --at;
      ++at;
      std::copy_backward(weight.begin() + at, weight.begin() + s, weight.begin() + s + 1);
      std::copy_backward(kid.begin() + at, kid.begin() + s, kid.begin() + s + 1);
      weight[at] = w;
      kid[at] = first;
    }
    for (int s = 0; s < kAll; ++s) {
      up[kid[s]] = s;
      if (kid[s] < kAll) up[kid[s] + 1] = s;
    }
  }

  std::array<uint16_t, kAll + 1> weight{};
  std::array<int, kAll> kid{};
  std::array<int, kAll + kLeaves> up{};
};

// The upper 6 bits of a distance in 3 to 8 bits (a canonical prefix code).
void putDistance(int distance, BitSink& sink) {
  constexpr std::array<std::array<int, 2>, 6> groups{{{1, 3}, {3, 4}, {8, 5}, {12, 6}, {24, 7}, {16, 8}}};
  int upper = distance >> 6;
  int code = 0;  // the code's first 8 bits
  for (auto [count, bits] : groups) {
    if (upper < count) {
      sink.put(static_cast<uint32_t>((code >> (8 - bits)) + upper), bits);
      break;
    }
    upper -= count;
    code += count << (8 - bits);
  }
  sink.put(static_cast<uint32_t>(distance & 0x3F), 6);
}

// The longest earlier copy of the bytes at `at`, by a chain of earlier
// places whose first three bytes hash alike.
struct Match {
  size_t length = 0;
  size_t distance = 0;  // bytes back
};

class Matcher {
 public:
  explicit Matcher(std::span<const uint8_t> plain) : plain_(plain), head_(1 << 16, -1), prev_(kRing, -1) {}

  Match find(size_t at) const {
    Match best;
    if (plain_.size() - at < static_cast<size_t>(kShortest)) return best;
    int tries = 64;
    for (long from = head_[hash(at)]; from >= 0 && tries-- > 0 && best.length < kLongest; from = prev_[from % kRing]) {
      size_t back = at - static_cast<size_t>(from);
      if (back > kRing - kLongest) break;
      size_t length = 0;
      while (length < kLongest && at + length < plain_.size() && plain_[from + length] == plain_[at + length]) ++length;
      if (length > best.length) best = {length, back};
    }
    return best.length >= kShortest ? best : Match{};
  }
  void insert(size_t at) {
    if (plain_.size() - at < static_cast<size_t>(kShortest)) return;
    prev_[at % kRing] = head_[hash(at)];
    head_[hash(at)] = static_cast<long>(at);
  }

 private:
  size_t hash(size_t at) const { return (plain_[at] * 251u + plain_[at + 1] * 31u + plain_[at + 2]) & 0xFFFF; }

  std::span<const uint8_t> plain_;
  std::vector<long> head_;
  std::vector<long> prev_;  // by place in the ring: a chain never reaches back a whole ring
};

}  // namespace

uint16_t crc16(std::span<const uint8_t> bytes, uint16_t crc) {
  for (uint8_t byte : bytes) {
    for (int bit = 7; bit >= 0; --bit) {
      bool top = ((crc >> 15) ^ (byte >> bit)) & 1;
      crc = static_cast<uint16_t>(crc << 1);
      if (top) crc ^= 0xA097;
    }
  }
  return crc;
}

std::vector<uint8_t> compress(std::span<const uint8_t> plain, bool literalsOnly) {
  BitSink sink;
  Model model;
  Matcher matcher(plain);
  for (size_t at = 0; at < plain.size();) {
    Match match = literalsOnly ? Match{} : matcher.find(at);
    if (match.length == 0) {
      model.encode(plain[at], sink);
      matcher.insert(at++);
      continue;
    }
    model.encode(static_cast<int>(256 + match.length - kShortest), sink);
    putDistance(static_cast<int>(match.distance - 1), sink);
    for (size_t i = 0; i < match.length; ++i) matcher.insert(at++);
  }
  return sink.finish();
}

std::vector<uint8_t> header(const Image& image) {
  std::vector<uint8_t> out{static_cast<uint8_t>(image.advanced ? 't' : 'T'),
                           static_cast<uint8_t>(image.advanced ? 'd' : 'D'),
                           image.sequence,
                           0,
                           image.version,
                           image.dataRate,
                           image.driveType,
                           static_cast<uint8_t>(image.comment ? 0x80 : 0x00),
                           0,
                           image.sides};
  put16(out, crc16(out));
  return out;
}

std::vector<uint8_t> body(const Image& image) {
  std::vector<uint8_t> out;
  if (image.comment) writeComment(*image.comment, out);
  for (const Track& track : image.tracks) {
    std::vector<uint8_t> head{static_cast<uint8_t>(track.sectors.size()), track.cylinder,
                              static_cast<uint8_t>(track.head | (track.fm ? 0x80 : 0))};
    out.insert(out.end(), head.begin(), head.end());
    out.push_back(static_cast<uint8_t>(crc16(head) & 0xFF));
    for (const Sector& sector : track.sectors) writeSector(sector, out);
  }
  if (image.endMark) out.push_back(0xFF);
  return out;
}

std::vector<uint8_t> write(const Image& image) {
  std::vector<uint8_t> out = header(image);
  std::vector<uint8_t> rest = body(image);
  if (image.advanced) rest = compress(rest);
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

std::vector<Track> tracksOfRaw(std::span<const uint8_t> raw, uint8_t cylinders, uint8_t heads, uint8_t sectors) {
  std::vector<Track> tracks;
  size_t at = 0;
  for (uint8_t c = 0; c < cylinders; ++c) {
    for (uint8_t h = 0; h < heads; ++h) {
      Track track{c, h, false, {}};
      for (uint8_t r = 1; r <= sectors; ++r, at += 512) {
        Sector sector{c, h, r, 2, 0, std::vector<uint8_t>(raw.begin() + at, raw.begin() + at + 512)};
        track.sectors.push_back(std::move(sector));
      }
      tracks.push_back(std::move(track));
    }
  }
  return tracks;
}

}  // namespace zel::test::td0
