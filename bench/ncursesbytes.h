#pragma once
// What ncurses writes for the same screens: the yardstick for the renderer's output size.
#include <cstddef>

#include "bench/keyvalscreen.h"

namespace zel::bench {

struct NcursesBytes {
  size_t fullPaintBytes = 0;  // the first refresh of the whole screen
  size_t oneCellBytes = 0;    // then the cell at kChangeRow/kChangeColumn changed to 'X'
};

// Paints `text` with ncurses (newterm on a file, TERM=xterm-256color, 80x25,
// CGA colours as their nearest 256-colour entries), the cursor at
// kCursorRow/kCursorColumn, and counts the bytes.
NcursesBytes ncursesBytes(const TextMemory& text);

}  // namespace zel::bench
