#pragma once
// Linux console fonts (PC Screen Font, versions 1 and 2, optionally
// gzip-compressed, as /usr/share/consolefonts holds them): their glyph
// bitmaps and the Unicode table that says which characters each glyph shows.
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/platform/internals.h"

namespace zel {

class PsfError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct PsfFont {
  int widthPixels = 0;
  int heightPixels = 0;
  int bytesPerRow = 0;                  // (widthPixels + 7) / 8
  std::vector<uint8_t> glyphs;          // glyph after glyph, rows top down, bits left to right from bit 7
  std::map<char32_t, int> glyphOfChar;  // from the Unicode table; empty when the font has none

  int glyphCount() const { return glyphs.empty() ? 0 : int(glyphs.size()) / (bytesPerRow * heightPixels); }
  const uint8_t* glyph(int index) const { return glyphs.data() + size_t(index) * bytesPerRow * heightPixels; }
};

// Parses a font file's bytes (already decompressed). Throws PsfError for
// anything that is not a whole PSF1 or PSF2 font.
PsfFont parsePsf(const std::vector<uint8_t>& bytes);

// Reads and parses the font at `path`, gzip-compressed or not. Throws
// PsfError when it cannot be read or is no font.
PsfFont readPsfFile(const std::string& path);

inline constexpr int kCp437GlyphRows = 16;

// The glyphs of code page 437 in a font: 16 rows for each of the 256
// characters, the leftmost pixel in bit 7.
struct Cp437Glyphs {
  std::vector<uint8_t> rows;     // 256 x 16
  std::vector<uint8_t> lacking;  // the characters the font has no glyph for, drawn as a box
};

// The 8x16 glyph of each code page 437 character, looked up through the
// font's Unicode table by the character a VGA shows for it (00h as the
// blank of 20h); a font without a table is taken in code page 437 order.
// A character the font lacks gets a hollow box. Throws PsfError when the
// glyphs are not 8x16, or the font has no table and fewer than 256 glyphs.
Cp437Glyphs cp437Glyphs(const PsfFont& font);

// "01h 02h 7Fh": code page 437 characters, for messages.
std::string cp437Codes(const std::vector<uint8_t>& codes);

}  // namespace zel
