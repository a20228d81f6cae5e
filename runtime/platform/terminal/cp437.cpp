#include "runtime/platform/terminal/cp437.h"

#include <array>

namespace zel {
namespace {

// 00h-1Fh: the VGA character generator's pictures; 00h shows as a blank.
constexpr char32_t kControlGlyphs[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00-07
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08-0F
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10-17
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18-1F
};

// 80h-FFh: accented letters, box drawing, Greek and mathematics.
constexpr char32_t kHighGlyphs[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// 00h-1Fh in ASCII: faces, suits and notes as stars, arrows as > < ^ v.
constexpr char kAsciiControls[] = " oo******oo*****><|!PS_|^v><L-^v";

// 80h-FFh in ASCII, a row of sixteen codes a line.
constexpr char kAsciiHigh[] =
    "CueaaaaceeeiiiAA"   // 80 letters
    "EaAooouuyOUcLYPf"   // 90 letters
    "aiounNao?--%%!<>"   // A0 letters, fractions
    ".:#|++++++|+++++"   // B0 shades, lines
    "++++-++++++++=++"   // C0 lines
    "+++++++++++#####"   // D0 lines, blocks
    "aBGpEsutFOOd8fen"   // E0 Greek
    "=+><()/~o..vn2# ";  // F0 mathematics
static_assert(sizeof kAsciiControls == 33 && sizeof kAsciiHigh == 129);

// Code page 437 to VT100 line drawing. Box pieces of every line weight
// become the single-line piece of the same shape.
struct LineDrawingPiece {
  uint8_t code;
  char vt100;
};
constexpr LineDrawingPiece kLineDrawing[] = {
    {0xC4, 'q'}, {0xCD, 'q'}, {0xB3, 'x'}, {0xBA, 'x'},                            // lines
    {0xDA, 'l'}, {0xC9, 'l'}, {0xD5, 'l'}, {0xD6, 'l'},                            // top left
    {0xBF, 'k'}, {0xBB, 'k'}, {0xB8, 'k'}, {0xB7, 'k'},                            // top right
    {0xC0, 'm'}, {0xC8, 'm'}, {0xD4, 'm'}, {0xD3, 'm'},                            // bottom left
    {0xD9, 'j'}, {0xBC, 'j'}, {0xBE, 'j'}, {0xBD, 'j'},                            // bottom right
    {0xC3, 't'}, {0xCC, 't'}, {0xC6, 't'}, {0xC7, 't'},                            // tee pointing right
    {0xB4, 'u'}, {0xB9, 'u'}, {0xB5, 'u'}, {0xB6, 'u'},                            // tee pointing left
    {0xC1, 'v'}, {0xCA, 'v'}, {0xCF, 'v'}, {0xD0, 'v'},                            // tee pointing up
    {0xC2, 'w'}, {0xCB, 'w'}, {0xD1, 'w'}, {0xD2, 'w'},                            // tee pointing down
    {0xC5, 'n'}, {0xCE, 'n'}, {0xD8, 'n'}, {0xD7, 'n'},                            // crossings
    {0xB0, 'a'}, {0xB1, 'a'}, {0xB2, 'a'}, {0xDB, '0'},                            // shades, full block
    {0x04, '`'}, {0xF8, 'f'}, {0xF1, 'g'}, {0xF9, '~'}, {0xFA, '~'}, {0x07, '~'},  // diamond, degree, bullets
    {0xF3, 'y'}, {0xF2, 'z'}, {0xE3, '{'}, {0x9C, '}'},                            // <= >= pi pound
    {0x10, '+'}, {0x1A, '+'}, {0x11, ','}, {0x1B, ','},                            // arrows right, left
    {0x1E, '-'}, {0x18, '-'}, {0x1F, '.'}, {0x19, '.'},                            // arrows up, down
};

constexpr char32_t unicodeOf(uint8_t code) {
  if (code < 0x20) return kControlGlyphs[code];
  if (code == 0x7F) return 0x2302;
  if (code >= 0x80) return kHighGlyphs[code - 0x80];
  return code;
}

struct Utf8Glyph {
  char bytes[4] = {};
  uint8_t sizeBytes = 0;
};

constexpr Utf8Glyph encode(char32_t c) {
  Utf8Glyph g;
  auto put = [&g](unsigned v) { g.bytes[g.sizeBytes++] = static_cast<char>(v); };
  if (c < 0x80) {
    put(c);
  } else if (c < 0x800) {
    put(0xC0 | (c >> 6));
    put(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    put(0xE0 | (c >> 12));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  } else {
    put(0xF0 | (c >> 18));
    put(0x80 | ((c >> 12) & 0x3F));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  }
  return g;
}

constexpr std::array<Utf8Glyph, 256> makeUtf8Table() {
  std::array<Utf8Glyph, 256> table{};
  for (int code = 0; code < 256; ++code) table[code] = encode(unicodeOf(static_cast<uint8_t>(code)));
  return table;
}

constexpr std::array<Utf8Glyph, 256> kUtf8 = makeUtf8Table();

}  // namespace

char32_t cp437ToUnicode(uint8_t code) { return unicodeOf(code); }

std::string_view cp437Utf8(uint8_t code) { return {kUtf8[code].bytes, kUtf8[code].sizeBytes}; }

char cp437Ascii(uint8_t code) {
  if (code < 0x20) return kAsciiControls[code];
  if (code == 0x7F) return '^';  // the house
  if (code >= 0x80) return kAsciiHigh[code - 0x80];
  return char(code);
}

char cp437LineDrawing(uint8_t code) {
  for (const LineDrawingPiece& piece : kLineDrawing)
    if (piece.code == code) return piece.vt100;
  return 0;
}

void appendUtf8(char32_t codePoint, std::string& out) {
  Utf8Glyph g = encode(codePoint);
  out.append(g.bytes, g.sizeBytes);
}

}  // namespace zel
