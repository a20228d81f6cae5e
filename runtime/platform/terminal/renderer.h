#pragma once
// Turns the PC's text screen into terminal output: the bytes that bring what
// the terminal shows (a TerminalShadow) up to date with a ScreenView.
#include <array>
#include <string>

#include "base/screenview.h"
#include "base/terminalshadow.h"
#include "runtime/platform/internals.h"
#include "runtime/platform/terminal/terminalprofile.h"

namespace zel {

struct TerminalSize {
  int rows = 25;
  int columns = 80;
};

// Layout: a terminal of at least 80x25 shows the screen centred, the area
// around it in the border colour. A smaller terminal shows the part of the
// screen that follows the cursor at its top-left, and on the line below it a
// notice of the size; a resize repaints everything.
//
// Colours follow the profile's depth: the CGA palette in truecolour, its
// nearest 256-colour entries, the 16 ANSI colours; with 8 colours a bright
// foreground is bold and a bright background its dark colour. Without
// colours the screen is shown as a monochrome display shows it: a bright
// foreground bold, a light background (light grey, bright green, cyan,
// red, magenta, yellow, white) in reverse video, foreground blue on black
// underlined. Blink, where the screen has it, is SGR blink in every depth.
class Renderer {
 public:
  explicit Renderer(const TerminalProfile& profile);
  // A Unicode terminal with ECH and colour erase; `repeatAscii`: it
  // understands REP (CSI n b).
  explicit Renderer(ColourDepth depth, bool repeatAscii = true);
  const TerminalProfile& profile() const { return profile_; }

  // Appends to `out` the bytes that turn what `shadow` says the terminal shows
  // into `screen` and updates `shadow` to match. A shadow with valid == 0, or
  // one drawn for another size, blink mode or border colour, gets a full repaint.
  // Output is ANSI (CUP, SGR, EL, and ECH and REP where the profile has
  // them) with the xterm private modes DECTCEM and DECSCUSR, which terminals
  // that lack them ignore, and the profile's line-drawing switches, always
  // switched off again at the end of a frame. It assumes the terminal does
  // not translate LF into CR LF (OPOST off).
  void render(const ScreenView& screen, TerminalSize size, TerminalShadow& shadow, std::string& out) const;

  // SGR parameters that select the BIOS colour 0-15 ("38;5;226", "101", ...);
  // empty on a monochrome terminal.
  const std::string& foregroundParameters(int colour) const { return foreground_[colour]; }
  const std::string& backgroundParameters(int colour) const { return background_[colour]; }
  // The bytes that show code page 437 character `code`; `lineDrawing`: in
  // the terminal's line-drawing set.
  const std::string& glyph(uint8_t code) const { return glyphs_[code]; }
  bool lineDrawing(uint8_t code) const { return lineDrawing_[code]; }

 private:
  TerminalProfile profile_;
  std::array<std::string, 16> foreground_;
  std::array<std::string, 16> background_;
  std::array<std::string, 256> glyphs_;
  std::array<bool, 256> lineDrawing_{};
};

// The xterm 256-colour palette entry (16-255) nearest to a 24-bit colour.
int nearestXterm256(uint32_t rgb);

// The exact CGA colour (0xRRGGBB) of BIOS colour 0-15.
uint32_t cgaColour(int colour);

}  // namespace zel
