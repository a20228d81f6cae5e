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

// The 16 rows of an 8x16 glyph for each code page 437 character (00h as
// the blank of 20h), looked up by the Unicode character a VGA shows for it.
// Throws PsfError when the font is not 8x16, has no Unicode table or lacks
// any of the characters (naming them).
std::vector<uint8_t> cp437Glyphs(const PsfFont& font);

}  // namespace zel
