#pragma once
// The screen as a picture, drawn as a VGA shows 80x25 text: cells of 9x16
// pixels (720x400), glyphs of code page 437, the CGA palette. The ninth
// column of a cell is the background, except for the line-drawing
// characters C0h-DFh, which repeat their eighth column there so that lines
// join. Attribute bit 7 is a bright background, or with blinking on (the
// mode-control register) blinking, shown in its visible phase. The cursor
// is not drawn.
#include <cstdint>
#include <string>
#include <vector>

#include "base/screenview.h"
#include "runtime/platform/internals.h"
#include "runtime/platform/machine/machine.h"

namespace zel {

inline constexpr int kCellWidthPixels = 9;
inline constexpr int kCellHeightPixels = 16;

struct ScreenPicture {
  int widthPixels = 0;
  int heightPixels = 0;
  std::vector<uint8_t> colours;  // a BIOS colour 0-15 per pixel, row by row
};

ScreenPicture drawScreen(const ScreenView& screen);

// The picture as a PNG file's bytes (16-colour palette, the CGA colours).
std::string encodePng(const ScreenPicture& picture);

// Writes `screen` as a PNG to `path` as every file the user names is
// written (useroutput.h: a file replaced whole, a device or pipe such as
// /dev/stdout written into, a link followed). Throws std::runtime_error
// when it cannot.
void writeScreenPng(const ScreenView& screen, const std::string& path);

// writeScreenPng for the screen of a machine that another process may be
// changing: its text memory is copied until two copies in a row agree, so
// that the picture is one frame, not parts of two (after a few tries, the
// last copy).
void writeRunningScreenPng(const MachineState& machine, const std::string& path);

}  // namespace zel
