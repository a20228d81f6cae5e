#pragma once
// One key as the BIOS keyboard service (INT 16h 00h) gives it, and the
// character of the Esc key.
#include <cstdint>

namespace zel {

// The Esc key's character, which is ASCII ESC: also the byte that begins a
// terminal's or a console driver's control sequence.
inline constexpr uint8_t kEsc = 0x1B;

struct KeyPair {
  uint8_t character = 0;  // AL: ASCII code, 00h for an extended key
  uint8_t scanCode = 0;   // AH: the key's scan code on a US keyboard
  friend bool operator==(const KeyPair&, const KeyPair&) = default;
};

}  // namespace zel
