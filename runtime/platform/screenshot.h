#pragma once
// The screen as a picture, drawn as a VGA shows 80x25 text: cells of 9x16
// pixels (720x400), glyphs of code page 437, the CGA palette. The ninth
// column of a cell is the background, except for the line-drawing
// characters C0h-DFh, which repeat their eighth column there so that lines
// join. Attribute bit 7 is a bright background, or with blinking on (the
// mode-control register) blinking, shown in its visible phase. The cursor
// is not drawn. The glyphs come from a Linux console font read when the
// picture is drawn (PictureSettings); at the 4:3 aspect the 400 rows are
// drawn as 540, each row of the picture the VGA row nearest its middle.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/screenview.h"
#include "runtime/platform/internals.h"
#include "runtime/platform/machine/machine.h"
#include "runtime/platform/session/pcconfig.h"

namespace zel {

inline constexpr int kCellWidthPixels = 9;
inline constexpr int kCellHeightPixels = 16;

inline constexpr int kFourByThreeHeightPixels = 540;

struct ScreenPicture {
  int widthPixels = 0;
  int heightPixels = 0;
  std::vector<uint8_t> colours;  // a BIOS colour 0-15 per pixel, row by row
};

// The screen's glyphs: 16 rows for each code page 437 character, and the
// characters the font lacks (drawn as boxes).
struct ScreenFont {
  std::vector<uint8_t> rows;  // 256 x 16, the leftmost pixel in bit 7
  std::vector<uint8_t> lacking;
};

// A font that does not serve: what() names it, says why and what to do;
// reason() is the why alone.
class ScreenFontError : public std::runtime_error {
 public:
  ScreenFontError(const std::string& path, const std::string& reason);
  const std::string& reason() const { return reason_; }

 private:
  std::string reason_;
};

// The font at `path` (a PSF console font, gzip-compressed or not). Throws
// ScreenFontError for a font that is missing, unreadable or not 8x16.
ScreenFont loadScreenFont(const std::string& path);

// What a picture of a font that lacks characters says of them; empty for
// a font that has them all.
std::string fontNote(const ScreenFont& font, const std::string& path);

ScreenPicture drawScreen(const ScreenView& screen, const ScreenFont& font, PictureAspect aspect);

// The picture as a PNG file's bytes (16-colour palette, the CGA colours),
// with a pHYs chunk saying its pixels are square.
std::string encodePng(const ScreenPicture& picture);

// A PNG of `screen` in the font and at the aspect of `settings`, and what
// the font lacks (fontNote), for the caller to tell. Throws
// ScreenFontError when the font does not serve.
struct ScreenPng {
  std::string bytes;
  std::string note;
  size_t lacking = 0;  // how many characters the font lacks
};
ScreenPng screenPng(const ScreenView& screen, const PictureSettings& settings);

// Writes screenPng(screen, settings) to `path` as every file the user
// names is written (useroutput.h: a file replaced whole, a device or pipe
// such as /dev/stdout written into, a link followed); returns its note.
// Throws std::runtime_error when it cannot.
[[nodiscard]] std::string writeScreenPng(const ScreenView& screen, const PictureSettings& settings,
                                         const std::string& path);

// writeScreenPng for the screen of a machine that another process may be
// changing: its text memory is copied until two copies in a row agree, so
// that the picture is one frame, not parts of two (after a few tries, the
// last copy).
[[nodiscard]] std::string writeRunningScreenPng(const MachineState& machine, const PictureSettings& settings,
                                                const std::string& path);

}  // namespace zel
