#pragma once
// What the terminal is known to show. A plain fixed-layout record without
// pointers, so that it can live in the shared machine record and a program
// started through EXEC goes on diffing against what its parent drew.
#include <cstdint>

#include "runtime/platform/screenview.h"

namespace zel {

struct TerminalShadow {
  uint8_t valid = 0;  // 0: nothing known, the next frame repaints everything
  uint8_t text[kTextMemoryBytes] = {};
  uint8_t cursorRow = 0;
  uint8_t cursorColumn = 0;
  uint8_t cursorVisible = 1;
  uint8_t cursorStart = 6;
  uint8_t cursorEnd = 7;
  uint8_t borderColour = 0;
  uint8_t blink = 1;
  uint16_t rows = 0;  // terminal size the shadow was drawn for
  uint16_t columns = 0;
  uint32_t bellCount = 0;
};

}  // namespace zel
