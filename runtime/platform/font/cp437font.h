#pragma once
// The screen font of the PC's pictures: an 8x16 glyph for every code page
// 437 character, rows top down, the leftmost pixel in bit 7. Made at build
// time from a Linux console font (see this folder's CMakeLists.txt).
#include <cstdint>

#include "runtime/platform/internals.h"

namespace zel {

inline constexpr int kGlyphRows = 16;

extern const uint8_t kCp437Font[256][kGlyphRows];

}  // namespace zel
