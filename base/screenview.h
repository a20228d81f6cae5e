#pragma once
// What the PC's display shows: the part of the machine that a renderer reads.
#include <cstdint>

namespace zel {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenColumns = 80;
inline constexpr int kTextMemoryBytes = kScreenRows * kScreenColumns * 2;

struct ScreenView {
  const uint8_t* text = nullptr;  // kTextMemoryBytes: character then attribute, row by row
  uint8_t cursorRow = 0;
  uint8_t cursorColumn = 0;
  uint8_t cursorStart = 6;  // bit 5 set: cursor hidden
  uint8_t cursorEnd = 7;
  uint8_t borderColour = 0;  // 0-15, BIOS colour order
  bool blink = true;         // mode-control register bit 5: attribute bit 7 blinks, else bright background
  uint32_t bellCount = 0;    // grows by one for every bell the console rang
};

}  // namespace zel
