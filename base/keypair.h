#pragma once
// One key as the BIOS keyboard service (INT 16h 00h) gives it.
#include <cstdint>

namespace zel {

struct KeyPair {
  uint8_t character = 0;  // AL: ASCII code, 00h for an extended key
  uint8_t scanCode = 0;   // AH: the key's scan code on a US keyboard
  friend bool operator==(const KeyPair&, const KeyPair&) = default;
};

}  // namespace zel
