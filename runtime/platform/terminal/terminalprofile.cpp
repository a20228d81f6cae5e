/*
 * Looks up a terminal's line-drawing characters and picks its colour depth.
 */
#include "runtime/platform/terminal/terminalprofile.h"

namespace zel {

char TerminalProfile::lineDrawingCharacter(char vt100) const {
  // Only even positions are keys: in "qxlk", 'l' gives 'k' and 'x' finds nothing; an unpaired last
  // character is ignored.
  for (size_t i = 0; i + 1 < lineDrawingMap.size(); i += 2)
    if (lineDrawingMap[i] == vt100) return lineDrawingMap[i + 1];
  return 0;
}

ColourDepth colourDepthFor(int terminfoColours, const std::string& colorterm, bool noColour) {
  // Tested before COLORTERM, so -1 (no colors entry) stays monochrome even with "truecolor".
  if (noColour || terminfoColours < 8) return ColourDepth::Monochrome;
  if (colorterm == "truecolor" || colorterm == "24bit") return ColourDepth::TrueColour;
  if (terminfoColours >= 256) return ColourDepth::Colours256;
  if (terminfoColours >= 16) return ColourDepth::Colours16;
  return ColourDepth::Colours8;
}

}  // namespace zel
