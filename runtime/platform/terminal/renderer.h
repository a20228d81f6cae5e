#pragma once
// Turns the PC's text screen into terminal output: the bytes that bring what
// the terminal shows (a TerminalShadow) up to date with a ScreenView.
#include <array>
#include <string>

#include "base/screenview.h"
#include "base/terminalshadow.h"
#include "runtime/platform/internals.h"

namespace zel {

enum class ColourDepth { TrueColour, Colours256, Colours16 };

struct TerminalSize {
  int rows = 25;
  int columns = 80;
};

// Layout: a terminal of at least 80x25 shows the screen centred, the area
// around it in the border colour. A smaller terminal shows the part of the
// screen that follows the cursor at its top-left, and on the line below it a
// notice of the size; a resize repaints everything.
class Renderer {
 public:
  // `repeatAscii`: the terminal understands REP (CSI n b); it is used for
  // one-byte glyphs only, as some terminals (tmux) repeat nothing else.
  explicit Renderer(ColourDepth depth, bool repeatAscii = true);
  bool repeatAscii() const { return repeatAscii_; }

  // Appends to `out` the bytes that turn what `shadow` says the terminal shows
  // into `screen` and updates `shadow` to match. A shadow with valid == 0, or
  // one drawn for another size, blink mode or border colour, gets a full repaint.
  // Output is xterm-compatible (CUP, SGR, EL, ECH, REP, DECTCEM, DECSCUSR) and
  // assumes the terminal does not translate LF into CR LF (OPOST off).
  void render(const ScreenView& screen, TerminalSize size, TerminalShadow& shadow, std::string& out) const;

  // SGR parameters that select the BIOS colour 0-15 ("38;5;226", "101", ...).
  const std::string& foregroundParameters(int colour) const { return foreground_[colour]; }
  const std::string& backgroundParameters(int colour) const { return background_[colour]; }

 private:
  std::array<std::string, 16> foreground_;
  std::array<std::string, 16> background_;
  bool repeatAscii_ = true;
};

// True when the terminal type's terminfo entry has the REP capability.
bool terminalHasRepeat(const char* term);

// The colour depth a terminal offers: COLORTERM truecolor or 24bit gives
// TrueColour, a TERM containing "256color" Colours256, anything else Colours16.
// Either argument may be null.
ColourDepth detectColourDepth(const char* term, const char* colorterm);

// The xterm 256-colour palette entry (16-255) nearest to a 24-bit colour.
int nearestXterm256(uint32_t rgb);

// The exact CGA colour (0xRRGGBB) of BIOS colour 0-15.
uint32_t cgaColour(int colour);

}  // namespace zel
