#pragma once
// Code page 437, the IBM PC's character set, as Unicode and UTF-8.
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/platform/internals.h"

namespace zel {

// The glyph a VGA shows for `code`: 01h-1Fh are the pictures (smileys, card
// suits, arrows), 00h and 20h a blank, 7Fh the house, FFh a no-break space.
char32_t cp437ToUnicode(uint8_t code);

// The UTF-8 bytes of cp437ToUnicode(code); the view points into a static table.
std::string_view cp437Utf8(uint8_t code);

// The plain ASCII character (20h-7Eh) that stands in for `code` on a
// terminal that shows nothing else: lines as - = | and +, blocks as #,
// letters without their accents.
char cp437Ascii(uint8_t code);

// The VT100 line-drawing character (as terminfo's acsc names them: 'q' a
// horizontal line, 'l' the top-left corner, 'a' the checker board, ...) that
// shows `code`, double lines as single ones; 0 when there is none.
char cp437LineDrawing(uint8_t code);

// Appends the UTF-8 encoding of `codePoint` (at most U+10FFFF) to `out`.
void appendUtf8(char32_t codePoint, std::string& out);

}  // namespace zel
