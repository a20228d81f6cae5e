// UTF-8 decoding and the Unicode -> code page 437 table.
//
// The table is IBM code page 437 (the character set of the PC's ROM font)
// as the Unicode consortium's CP437 mapping gives it.
#include "runtime/platform/keyboard/textcodec.h"

#include <array>

namespace zel {
namespace {

// Unicode character shown by each code page 437 byte from 80h.
constexpr std::array<uint16_t, 128> kCp437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80h
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88h
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90h
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98h
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0h
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8h
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0h
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8h
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0h
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8h
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0h
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8h
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0h
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8h
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0h
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8h
};

// Look-alikes typed for a few glyphs: Greek beta and mu, the ohm sign,
// "element of".
struct Alias {
  char32_t codepoint;
  uint8_t cp437;
};
constexpr Alias kAliases[] = {{0x03B2, 0xE1}, {0x03BC, 0xE6}, {0x2126, 0xEA}, {0x2208, 0xEE}};

bool isContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

struct LeadByte {
  size_t sizeBytes;
  char32_t bits;
  char32_t minimum;  // smallest codepoint of that length (no overlong forms)
};

std::optional<LeadByte> readLead(uint8_t byte) {
  if (byte < 0x80) return LeadByte{1, byte, 0};
  if ((byte & 0xE0) == 0xC0) return LeadByte{2, byte & 0x1Fu, 0x80};
  if ((byte & 0xF0) == 0xE0) return LeadByte{3, byte & 0x0Fu, 0x800};
  if ((byte & 0xF8) == 0xF0) return LeadByte{4, byte & 0x07u, 0x10000};
  return std::nullopt;
}

}  // namespace

Utf8Char decodeUtf8(std::string_view bytes) {
  const std::optional<LeadByte> lead = readLead(static_cast<uint8_t>(bytes[0]));
  if (!lead) return {};
  char32_t codepoint = lead->bits;
  for (size_t i = 1; i < lead->sizeBytes; ++i) {
    if (i >= bytes.size()) return {Utf8Char::Status::Incomplete, 0, bytes.size()};
    const auto byte = static_cast<uint8_t>(bytes[i]);
    if (!isContinuation(byte)) return {};
    codepoint = (codepoint << 6) | (byte & 0x3Fu);
  }
  const bool surrogate = codepoint >= 0xD800 && codepoint <= 0xDFFF;
  if (codepoint < lead->minimum || codepoint > 0x10FFFF || surrogate) return {};
  return {Utf8Char::Status::Ok, codepoint, lead->sizeBytes};
}

std::optional<uint8_t> cp437ForCodepoint(char32_t codepoint) {
  if (codepoint < 0x80) return static_cast<uint8_t>(codepoint);
  for (size_t i = 0; i < kCp437High.size(); ++i) {
    if (kCp437High[i] == codepoint) return static_cast<uint8_t>(0x80 + i);
  }
  for (const Alias& alias : kAliases) {
    if (alias.codepoint == codepoint) return alias.cp437;
  }
  return std::nullopt;
}

std::string utf8ForCp437(uint8_t byte) {
  char32_t codepoint = byte < 0x80 ? byte : kCp437High[byte - 0x80];
  std::string text;
  if (codepoint < 0x80) {
    text += char(codepoint);
  } else if (codepoint < 0x800) {
    text += char(0xC0 | (codepoint >> 6));
    text += char(0x80 | (codepoint & 0x3F));
  } else {
    text += char(0xE0 | (codepoint >> 12));
    text += char(0x80 | ((codepoint >> 6) & 0x3F));
    text += char(0x80 | (codepoint & 0x3F));
  }
  return text;
}

}  // namespace zel
