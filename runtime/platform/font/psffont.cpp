#include "runtime/platform/font/psffont.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "runtime/platform/terminal/cp437.h"

namespace zel {
namespace {

// PSF1: 2-byte magic, mode, glyph height; 8 pixels wide.
constexpr uint8_t kPsf1Magic[2] = {0x36, 0x04};
constexpr uint8_t kPsf1Has512 = 0x01, kPsf1HasTable = 0x02;
constexpr uint16_t kPsf1Separator = 0xFFFF, kPsf1StartSequence = 0xFFFE;
// PSF2: 4-byte magic, then seven 32-bit little-endian fields.
constexpr uint8_t kPsf2Magic[4] = {0x72, 0xB5, 0x4A, 0x86};
constexpr uint32_t kPsf2HasTable = 0x01;
constexpr uint8_t kPsf2Separator = 0xFF, kPsf2StartSequence = 0xFE;
constexpr int kPsf2HeaderBytes = 32;
constexpr int kMaxGlyphs = 65536, kMaxPixels = 64;
// 512 glyphs of 32x32 pixels and their table take under 100 KB; a file
// (or a device, or what it unpacks to) far larger is no console font.
constexpr size_t kMaxFontBytes = size_t{4} << 20;
// The box of a lacking character: rows 2 to 13, columns 1 to 6.
constexpr int kBoxTopRow = 2, kBoxBottomRow = 13;
constexpr uint8_t kBoxEdge = 0x7E, kBoxSides = 0x42;

uint32_t load32(const std::vector<uint8_t>& bytes, size_t offset) {
  return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 | uint32_t(bytes[offset + 2]) << 16 |
         uint32_t(bytes[offset + 3]) << 24;
}

void needBytes(const std::vector<uint8_t>& bytes, size_t end) {
  if (end > bytes.size()) throw PsfError("the font file is cut short");
}

// PSF1's table: per glyph, 16-bit characters up to FFFFh; a sequence (from
// FFFEh on) names a combination, which is no single character.
void readPsf1Table(const std::vector<uint8_t>& bytes, size_t offset, PsfFont& font) {
  bool sequence = false;
  for (int glyph = 0; glyph < font.glyphCount() && offset + 1 < bytes.size(); offset += 2) {
    uint16_t value = uint16_t(bytes[offset] | bytes[offset + 1] << 8);
    if (value == kPsf1Separator) {
      ++glyph;
      sequence = false;
    } else if (value == kPsf1StartSequence) {
      sequence = true;
    } else if (!sequence) {
      font.glyphOfChar.emplace(char32_t(value), glyph);
    }
  }
}

PsfFont parsePsf1(const std::vector<uint8_t>& bytes) {
  needBytes(bytes, 4);
  PsfFont font;
  uint8_t mode = bytes[2];
  font.widthPixels = 8;
  font.bytesPerRow = 1;
  font.heightPixels = bytes[3];
  if (font.heightPixels == 0) throw PsfError("the font's glyphs have no height");
  size_t count = mode & kPsf1Has512 ? 512 : 256;
  size_t glyphBytes = count * size_t(font.heightPixels);
  needBytes(bytes, 4 + glyphBytes);
  font.glyphs.assign(bytes.begin() + 4, bytes.begin() + 4 + long(glyphBytes));
  if (mode & kPsf1HasTable) readPsf1Table(bytes, 4 + glyphBytes, font);
  return font;
}

// One UTF-8 character from `offset`; 0 with `offset` past it when it is
// malformed.
char32_t decodeUtf8(const std::vector<uint8_t>& bytes, size_t& offset) {
  uint8_t lead = bytes[offset++];
  int more = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
  if (more < 0) return 0;
  char32_t value = more == 0 ? lead : lead & (0x3F >> more);
  for (int index = 0; index < more; ++index) {
    if (offset >= bytes.size() || (bytes[offset] & 0xC0) != 0x80) return 0;
    value = value << 6 | (bytes[offset++] & 0x3F);
  }
  return value;
}

// PSF2's table: per glyph, UTF-8 characters up to FFh; sequences from FEh.
void readPsf2Table(const std::vector<uint8_t>& bytes, size_t offset, PsfFont& font) {
  bool sequence = false;
  for (int glyph = 0; glyph < font.glyphCount() && offset < bytes.size();) {
    if (bytes[offset] == kPsf2Separator) {
      ++glyph;
      ++offset;
      sequence = false;
    } else if (bytes[offset] == kPsf2StartSequence) {
      sequence = true;
      ++offset;
    } else if (char32_t value = decodeUtf8(bytes, offset); value && !sequence) {
      font.glyphOfChar.emplace(value, glyph);
    }
  }
}

PsfFont parsePsf2(const std::vector<uint8_t>& bytes) {
  needBytes(bytes, kPsf2HeaderBytes);
  uint32_t headerBytes = load32(bytes, 8), flags = load32(bytes, 12), count = load32(bytes, 16);
  uint32_t bytesPerGlyph = load32(bytes, 20), height = load32(bytes, 24), width = load32(bytes, 28);
  if (count == 0 || count > kMaxGlyphs || height == 0 || height > kMaxPixels || width == 0 || width > kMaxPixels)
    throw PsfError("the font's header gives no usable size");
  PsfFont font;
  font.widthPixels = int(width);
  font.heightPixels = int(height);
  font.bytesPerRow = int((width + 7) / 8);
  if (bytesPerGlyph != uint32_t(font.bytesPerRow) * height) throw PsfError("the font's glyph size does not add up");
  size_t end = size_t(headerBytes) + size_t(count) * bytesPerGlyph;
  needBytes(bytes, end);
  font.glyphs.assign(bytes.begin() + headerBytes, bytes.begin() + long(end));
  if (flags & kPsf2HasTable) readPsf2Table(bytes, end, font);
  return font;
}

std::string hexCode(int code) {
  char text[8];
  std::snprintf(text, sizeof text, "%02Xh", unsigned(code));
  return text;
}

}  // namespace

PsfFont parsePsf(const std::vector<uint8_t>& bytes) {
  if (bytes.size() >= 2 && bytes[0] == kPsf1Magic[0] && bytes[1] == kPsf1Magic[1]) return parsePsf1(bytes);
  if (bytes.size() >= 4 && std::equal(kPsf2Magic, kPsf2Magic + 4, bytes.begin())) return parsePsf2(bytes);
  throw PsfError("not a PC Screen Font (PSF1 or PSF2)");
}

// zlib reads a file that is not compressed as it is.
PsfFont readPsfFile(const std::string& path) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (!file) throw PsfError(path + ": " + std::strerror(errno));
  std::vector<uint8_t> bytes;
  uint8_t chunk[16384];
  int got = 0;
  while (bytes.size() <= kMaxFontBytes && (got = gzread(file, chunk, sizeof chunk)) > 0)
    bytes.insert(bytes.end(), chunk, chunk + got);
  gzclose(file);
  if (got < 0) throw PsfError(path + ": cannot be read");
  if (bytes.size() > kMaxFontBytes) throw PsfError(path + ": larger than any console font");
  try {
    return parsePsf(bytes);
  } catch (const PsfError& error) {
    throw PsfError(path + ": " + error.what());
  }
}

// The glyph of a character the font lacks: a hollow box, as a console
// draws a character it has no glyph for.
void appendBox(std::vector<uint8_t>& rows) {
  for (int row = 0; row < kCp437GlyphRows; ++row)
    rows.push_back(row < kBoxTopRow || row > kBoxBottomRow     ? 0x00
                   : row == kBoxTopRow || row == kBoxBottomRow ? kBoxEdge
                                                               : kBoxSides);
}

Cp437Glyphs cp437Glyphs(const PsfFont& font) {
  if (font.widthPixels != 8 || font.heightPixels != kCp437GlyphRows)
    throw PsfError("its glyphs are " + std::to_string(font.widthPixels) + " by " + std::to_string(font.heightPixels) +
                   " pixels, not 8 by 16");
  bool inOrder = font.glyphOfChar.empty();  // no table: glyph n is character n, as a VGA's font
  if (inOrder && font.glyphCount() < 256) throw PsfError("it has neither a Unicode table nor 256 glyphs");
  Cp437Glyphs result;
  for (int code = 0; code < 256; ++code) {
    int glyph = code;
    if (!inOrder) {
      auto found = font.glyphOfChar.find(cp437ToUnicode(uint8_t(code)));
      glyph = found == font.glyphOfChar.end() ? -1 : found->second;
    }
    if (glyph < 0) {
      result.lacking.push_back(uint8_t(code));
      appendBox(result.rows);
      continue;
    }
    result.rows.insert(result.rows.end(), font.glyph(glyph), font.glyph(glyph) + kCp437GlyphRows);
  }
  return result;
}

std::string cp437Codes(const std::vector<uint8_t>& codes) {
  std::string text;
  for (uint8_t code : codes) text += (text.empty() ? "" : " ") + hexCode(code);
  return text;
}

}  // namespace zel
