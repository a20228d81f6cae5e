#pragma once
// The judge of the PC's pictures: netpbm's pngtopnm decodes a PNG (a decoder
// that owes nothing to ours), and a screen picture is checked cell by cell
// against the text and attribute dumps of the same run.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/judges.h"

namespace zel::test {

// The sixteen colours of the IBM Color/Graphics Adapter as VGA shows them,
// in BIOS order (6 is brown, not dark yellow).
inline constexpr uint32_t kCgaRgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                         0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                         0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

struct DecodedPicture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0xRRGGBB, row by row
  std::string problem;           // why there is no picture; empty when decoded
  uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  bool operator==(const DecodedPicture& other) const {
    return width == other.width && height == other.height && pixels == other.pixels;
  }
};

// The picture in the PNG file at `path`, as pngtopnm gives it.
DecodedPicture decodePng(const std::string& path);

// How a screen picture of 9x16 cells disagrees with the dumps of the same
// screen (25 lines of UTF-8 text, 25 lines of hex attributes); empty when it
// agrees. Judged for each cell: every pixel is the cell's foreground or
// background colour (attribute bit 7 a bright background, or with `blink`
// not part of the background); a blank is all background, a full block
// (U+2588) all foreground; the ninth column at mid-height is background but
// for the line characters C0h-DFh (by glibc's IBM437 table), which repeat
// the eighth; and equal characters have equal glyphs, different ones
// different glyphs.
std::string pictureDisagreement(const DecodedPicture& picture, const std::string& text, const std::string& attributes,
                                bool blink);

}  // namespace zel::test
