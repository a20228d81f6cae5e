#pragma once
// What the user's terminal can show, from its terminfo entry, the locale and
// the user's NO_COLOR wish: the colours, the glyphs and the few sequences
// beyond the ANSI basics that the renderer may send.
#include <optional>
#include <stdexcept>
#include <string>

#include "runtime/platform/internals.h"

namespace zel {

// There is no terminal to run on, it went away, or it cannot show the PC.
class TerminalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class ColourDepth { TrueColour, Colours256, Colours16, Colours8, Monochrome };

// How code page 437 reaches the terminal: as Unicode (UTF-8), as the
// terminal's line-drawing set for the box pieces with ASCII for the rest,
// or as ASCII alone.
enum class GlyphSet { Unicode, LineDrawing, Ascii };

struct TerminalProfile {
  ColourDepth depth = ColourDepth::Colours16;
  GlyphSet glyphs = GlyphSet::Unicode;
  bool repeat = false;           // rep: CSI n b repeats the character before it
  bool eraseCharacters = true;   // ech: CSI n X
  bool eraseInColour = true;     // bce: an erase fills with the pen's background colour
  std::string lineDrawingOn;     // smacs
  std::string lineDrawingOff;    // rmacs
  std::string lineDrawingSetUp;  // enacs, written once when the session starts
  // acsc: pairs of (VT100 line-drawing character, the terminal's character for it).
  std::string lineDrawingMap;

  // The terminal's character for VT100 line-drawing character `vt100`, 0: none.
  char lineDrawingCharacter(char vt100) const;
};

// A terminal type's terminfo entry, as far as the renderer uses it.
struct TerminfoEntry {
  int colours = -1;  // colors; -1: none
  bool cursorAddress = false;
  bool repeat = false;
  bool eraseCharacters = false;
  bool backColourErase = false;
  std::string acsc, smacs, rmacs, enacs;  // padding taken out
};

// The entry of terminal type `term`; nullopt when terminfo has none.
std::optional<TerminfoEntry> readTerminfo(const std::string& term);

// What a session is started with: the environment and the locale.
struct TerminalEnvironment {
  std::string term;       // TERM
  std::string colorterm;  // COLORTERM
  bool noColour = false;  // NO_COLOR set and not empty
  bool utf8 = true;       // the locale's character set is UTF-8
};

// This process's environment; the locale read from LC_ALL, LC_CTYPE and LANG.
TerminalEnvironment currentTerminalEnvironment();

// The colour depth: none under NO_COLOR or below 8 terminfo colours;
// truecolour where COLORTERM says so (truecolor or 24bit); else what
// terminfo's colors gives (256 or more, 16 or more, 8).
ColourDepth colourDepthFor(int terminfoColours, const std::string& colorterm, bool noColour);

// The profile of `terminal` from terminfo. Throws TerminalError, with words
// for the user, when TERM is not set, terminfo does not know it, or it cannot
// address the cursor (no cup: dumb terminals, printing terminals).
TerminalProfile terminalProfile(const TerminalEnvironment& terminal);

}  // namespace zel
