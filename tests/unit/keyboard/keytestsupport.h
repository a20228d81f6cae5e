#pragma once
// Printing of key pairs and input bytes for failure messages.
#include <cstdio>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/keypair.h"

namespace zel {

inline void PrintTo(const KeyPair& key, std::ostream* os) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X/%02X", key.character, key.scanCode);
  *os << text;
}

// `bytes` with control and non-ASCII bytes as \xNN, so that a failing
// sequence can be read.
inline std::string escapedBytes(std::string_view bytes) {
  std::string text;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      text += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      text += hex;
    }
  }
  return text;
}

constexpr KeyPair key(uint8_t character, uint8_t scanCode) { return {character, scanCode}; }
constexpr KeyPair extended(uint8_t scanCode) { return {0x00, scanCode}; }

}  // namespace zel
