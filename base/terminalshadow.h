#pragma once
// What the terminal is known to show. A plain fixed-layout record without
// pointers, so that it can live in the shared machine record and a program
// started through EXEC goes on diffing against what its parent drew.
#include <cstdint>

#include "base/screenview.h"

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
  // Appended for the renderer and the terminal session.
  uint8_t viewTop = 0;        // first screen row shown when the terminal is smaller than 80x25
  uint8_t viewLeft = 0;       // first screen column shown then
  int8_t penForeground = -2;  // SGR colour state the terminal was left in: -1 default, -2 unknown
  int8_t penBackground = -2;
  int8_t penFlags = -2;       // SGR bold 1, underline 2, blink 4, reverse 8; -2 unknown
  uint8_t kittyKeyboard = 0;  // 1: the session pushed kitty keyboard flags; a child decodes with them
};

}  // namespace zel
