/*
 * Frames of PC text memory go through a Renderer, and the bytes it writes are fed to an emulated
 * terminal, whose cells are then compared with what the characters and attributes should look like
 * there. The expected look is worked out here from tables, separately for each colour depth and
 * glyph set. A TerminalShadow carries what was last drawn from one frame to the next, so within a
 * test the shadow and the emulator must see the same frames in the same order. The last tests need
 * no screen: they check how a terminal's description becomes a profile or a refusal, and which
 * palette entries the CGA colours get.
 */
#include "runtime/platform/terminal/renderer.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "runtime/platform/terminal/cp437.h"
#include "tests/unit/terminal/vtermscreen.h"

namespace zel {
namespace {

using test::VTermScreen;

// BIOS colour -> its RGB value on a CGA (brown is #AA5500, not dark yellow).
constexpr uint32_t kCgaRgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                                  0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
// BIOS colour -> the ANSI index a 16-colour terminal is given.
constexpr int kAnsiOfBios[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
// BIOS colour -> the nearest entry of xterm's 6x6x6 cube or grey ramp (#AA is 175, #55 is 95).
constexpr int kXtermOfBios[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};

// A text memory with every character and every attribute, plus its view.
struct Screen {
  // Two bytes per cell, row by row: the character at the even offset and its attribute at the odd
  // one after it.
  std::array<uint8_t, kTextMemoryBytes> text{};
  ScreenView view;

  Screen() {
    for (int i = 0; i < kScreenRows * kScreenColumns; ++i) {
      text[i * 2] = uint8_t(i);
      // 37 is odd, so 256 cells in a row get 256 different attributes, and adding i / 256 pairs
      // the characters with other attributes in each further block. Character 0 has attribute 0 in
      // cell 0 and attribute 1 in cell 256 (256 * 37 + 1 = 9473, of which the low byte is 1).
      text[i * 2 + 1] = uint8_t(i * 37 + i / 256);
    }
    // The view points into this object's own array, so a copied Screen would go on showing the
    // memory of the one it was copied from.
    view.text = text.data();
  }
  void fill(uint8_t character, uint8_t attribute) {
    for (int i = 0; i < kScreenRows * kScreenColumns; ++i) set(i / 80, i % 80, character, attribute);
  }
  // Row and column are not checked and must be within 25 by 80. Row 14, column 40 is cell 1160, so
  // its character is byte 2320 and its attribute byte 2321.
  void set(int row, int column, uint8_t character, uint8_t attribute) {
    text[(row * 80 + column) * 2] = character;
    text[(row * 80 + column) * 2 + 1] = attribute;
  }
};

// Both characters must show as a space. On such a cell the foreground, bold and blink have nothing
// to show on, so expectCell leaves them unchecked and the renderer may choose them freely.
bool blank(uint8_t character) { return character == 0 || character == 0x20; }

// Backgrounds a monochrome terminal shows in reverse video: light grey and
// the bright colours but dark grey and light blue.
bool light(int background) { return background == 7 || background >= 10; }

// What a VT100's line-drawing set shows for the code page 437 characters
// it has: box pieces of every line weight as the light-line piece of their
// shape, shades as the checker board, and a few symbols.
struct LineDrawn {
  // Code page 437 bytes, ended by a zero, so character 0 can never be listed.
  const char* codes;
  char vt100;               // the character that selects it, as terminfo's acsc names it
  char32_t shown, orShown;  // DEC's glyph (libvterm draws <= and >= slanted)
};
constexpr LineDrawn kLineDrawn[] = {
    {"\xC4\xCD", 'q', U'\u2500', 0},
    {"\xB3\xBA", 'x', U'\u2502', 0},
    {"\xDA\xC9\xD5\xD6", 'l', U'\u250C', 0},
    {"\xBF\xBB\xB8\xB7", 'k', U'\u2510', 0},
    {"\xC0\xC8\xD4\xD3", 'm', U'\u2514', 0},
    {"\xD9\xBC\xBE\xBD", 'j', U'\u2518', 0},
    {"\xC3\xCC\xC6\xC7", 't', U'\u251C', 0},
    {"\xB4\xB9\xB5\xB6", 'u', U'\u2524', 0},
    {"\xC1\xCA\xCF\xD0", 'v', U'\u2534', 0},
    {"\xC2\xCB\xD1\xD2", 'w', U'\u252C', 0},
    {"\xC5\xCE\xD8\xD7", 'n', U'\u253C', 0},
    {"\xB0\xB1\xB2", 'a', U'\u2592', 0},
    {"\x04", '`', U'\u25C6', 0},
    {"\xF8", 'f', U'\u00B0', 0},
    {"\xF1", 'g', U'\u00B1', 0},
    {"\x07\xF9\xFA", '~', U'\u00B7', 0},
    {"\xF3", 'y', U'\u2264', U'\u2A7D'},
    {"\xF2", 'z', U'\u2265', U'\u2A7E'},
    {"\xE3", '{', U'\u03C0', 0},
    {"\x9C", '}', U'\u00A3', 0},
};

// Returns the table row that lists `ch`, or null when the set has no piece for it. The cast to
// uint8_t matters where char is signed: there "\xC4" would read as -60 and never equal 196.
const LineDrawn* lineDrawn(uint8_t ch) {
  for (const LineDrawn& piece : kLineDrawn)
    for (const char* c = piece.codes; *c; ++c)
      if (uint8_t(*c) == ch) return &piece;
  return nullptr;
}

bool boxPiece(uint8_t ch) { return (ch >= 0xB3 && ch <= 0xDA); }

// Expects the glyph of `ch` as a terminal with `profile` shows it.
void expectGlyph(char32_t shown, uint8_t ch, const TerminalProfile& profile) {
  const LineDrawn* piece = lineDrawn(ch);
  if (blank(ch)) {
    ASSERT_EQ(shown, U' ');
  } else if (profile.glyphs == GlyphSet::Unicode) {
    ASSERT_EQ(shown, cp437ToUnicode(ch));
  } else if (ch >= 0x20 && ch < 0x7F) {
    ASSERT_EQ(shown, char32_t(ch)) << "ASCII as itself";
  } else if (profile.glyphs == GlyphSet::LineDrawing && piece && profile.lineDrawingCharacter(piece->vt100)) {
    // A few pieces have two accepted glyphs; a zero orShown means there is no second one, and
    // testing it first keeps an empty cell's 0 from matching.
    ASSERT_TRUE(shown == piece->shown || (piece->orShown && shown == piece->orShown)) << uint32_t(shown);
  } else {
    ASSERT_TRUE(shown >= 0x20 && shown < 0x7F) << "an ASCII stand-in, not " << uint32_t(shown);
    if (boxPiece(ch)) {
      ASSERT_NE(std::string_view("+-=|").find(char(shown)), std::string_view::npos) << char(shown);
    }
  }
}

// The SGR parameters in `bytes` are all among `allowed` (";"-separated, e.g. ";0;1;4;5;7;").
void expectOnlySgr(const std::string& bytes, std::string_view allowed) {
  for (size_t at = bytes.find("\x1b["); at != std::string::npos; at = bytes.find("\x1b[", at + 2)) {
    size_t end = bytes.find_first_not_of("0123456789;", at + 2);
    // Cursor moves, erases and private modes also start with ESC [ but their first byte after the
    // digits is not 'm', so they are passed over.
    if (end == std::string::npos || bytes[end] != 'm') continue;
    std::string parameters = bytes.substr(at + 2, end - at - 2);
    // `from` may equal the size so that an empty parameter, as in ESC [ m, is still looked at once
    // and counts as 0. For "1;31" the loop tests ";1;" and ";31;", then from is 5 and it ends.
    for (size_t from = 0; from <= parameters.size();) {
      size_t to = parameters.find(';', from);
      if (to == std::string::npos) to = parameters.size();
      // The semicolons on both sides make the search match whole numbers: without them 3 would be
      // found inside 31.
      std::string one = ";" + (to == from ? std::string("0") : parameters.substr(from, to - from)) + ";";
      EXPECT_NE(allowed.find(one), std::string_view::npos) << "SGR " << parameters;
      from = to + 1;
    }
  }
}

// Expects the terminal cell at (row, column) to show screen cell (screenRow, screenColumn).
void expectCell(const VTermScreen& vt, const Screen& s, const TerminalProfile& profile, int row, int column,
                int screenRow, int screenColumn) {
  ColourDepth depth = profile.depth;
  uint8_t ch = s.text[(screenRow * 80 + screenColumn) * 2];
  uint8_t attr = s.text[(screenRow * 80 + screenColumn) * 2 + 1];
  // Bit 7 is either blink or the background's brightness. Attribute 9Eh has background 1 when
  // blinking is on and 9 when it is off.
  int background = s.view.blink ? (attr >> 4 & 7) : attr >> 4;
  VTermScreenCell cell = vt.cell(row, column);
  SCOPED_TRACE(testing::Message() << "cell " << screenRow << "," << screenColumn << " char " << int(ch) << " attr "
                                  << int(attr));
  expectGlyph(vt.glyph(row, column), ch, profile);
  bool bright = !blank(ch) && (attr & 8);
  if (depth == ColourDepth::Monochrome) {
    ASSERT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
    // Checked for blanks too, because reverse video is visible on a space.
    ASSERT_EQ(bool(cell.attrs.reverse), light(background));
    // Only foreground 1 or 9 on black is underlined. In blink mode 81h and 89h count as well,
    // since bit 7 is then not part of the background.
    ASSERT_EQ(bool(cell.attrs.underline), !blank(ch) && (attr & 7) == 1 && background == 0);
    if (!blank(ch)) {  // bold does not show on a blank
      ASSERT_EQ(bool(cell.attrs.bold), bright);
      ASSERT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&cell.fg));
    }
  } else if (depth == ColourDepth::Colours8) {
    ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&cell.bg));
    // Eight colours have no bright backgrounds, so the brightness is dropped: 12 becomes 4, which
    // is ANSI 1. A bright foreground keeps its hue and is told apart by bold below.
    ASSERT_EQ(cell.bg.indexed.idx, kAnsiOfBios[background & 7]);
    ASSERT_FALSE(cell.attrs.reverse);
    if (!blank(ch)) {
      ASSERT_EQ(cell.fg.indexed.idx, kAnsiOfBios[attr & 7]);
      ASSERT_EQ(bool(cell.attrs.bold), bright);
    }
  } else if (depth == ColourDepth::Colours16) {
    ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&cell.bg));
    // All 16 backgrounds stay distinct here: 12 must come out as ANSI 9, not as 1.
    ASSERT_EQ(cell.bg.indexed.idx, kAnsiOfBios[background]);
    if (!blank(ch)) {
      ASSERT_EQ(cell.fg.indexed.idx, kAnsiOfBios[attr & 15]);
    }
  } else if (depth == ColourDepth::Colours256) {
    ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&cell.bg));
    ASSERT_EQ(cell.bg.indexed.idx, kXtermOfBios[background]);
    if (!blank(ch)) {
      ASSERT_EQ(cell.fg.indexed.idx, kXtermOfBios[attr & 15]);
    }
  } else {
    ASSERT_EQ(vt.rgb(cell.bg), kCgaRgb[background]);
    if (!blank(ch)) {
      ASSERT_EQ(vt.rgb(cell.fg), kCgaRgb[attr & 15]);
    }
  }
  if (!blank(ch)) {
    ASSERT_EQ(bool(cell.attrs.blink), s.view.blink && (attr & 0x80));
  }
}

void expectScreen(const VTermScreen& vt, const Screen& s, const TerminalProfile& profile, int originRow = 0,
                  int originColumn = 0) {
  // The origin is where the screen's top-left cell lies in the terminal; it is not 0, 0 when a
  // larger terminal has a border around the screen.
  for (int row = 0; row < 25; ++row)
    for (int column = 0; column < 80; ++column) {
      expectCell(vt, s, profile, originRow + row, originColumn + column, row, column);
      // A failed ASSERT leaves only the helper it stands in, so without this check one wrong frame
      // could report up to 2000 cells.
      if (testing::Test::HasFatalFailure()) return;
    }
}

// Draws a frame and hands it to the emulator in one step, so that the shadow and the emulated
// screen cannot drift apart. `bytes` holds the latest frame only, which is what the size and
// content checks rely on.
struct Painted {
  std::string bytes;
  void render(const Renderer& r, const Screen& s, TerminalSize size, TerminalShadow& shadow, VTermScreen& vt) {
    bytes.clear();
    r.render(s.view, size, shadow, bytes);
    vt.feed(bytes);
  }
};

// ColourDepth alone: a Unicode terminal with everything else.
void expectScreen(const VTermScreen& vt, const Screen& s, ColourDepth depth, int originRow = 0, int originColumn = 0) {
  // The temporary Renderer lives until the call has returned, so its profile can be passed on
  // directly.
  expectScreen(vt, s, Renderer(depth).profile(), originRow, originColumn);
}
void expectCell(const VTermScreen& vt, const Screen& s, ColourDepth depth, int row, int column, int screenRow,
                int screenColumn) {
  expectCell(vt, s, Renderer(depth).profile(), row, column, screenRow, screenColumn);
}

// A terminal as terminfo describes it, in a UTF-8 locale or not, with NO_COLOR or not.
TerminalProfile profileOf(const char* term, bool utf8, bool noColour = false) {
  // COLORTERM is left empty, so no true colour is claimed and the depth follows from terminfo and
  // NO_COLOR.
  return terminalProfile(TerminalEnvironment{term, "", noColour, utf8});
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores.
struct DepthCase {
  const char* name;
  TerminalProfile profile;
  bool blink;
};
// Found by GoogleTest through the argument's namespace; without it a failing case would be printed
// as raw bytes.
void PrintTo(const DepthCase& c, std::ostream* os) { *os << c.name; }

class RendererDepths : public testing::TestWithParam<DepthCase> {
 protected:
  // The terminal, set up as the session sets it up (enacs).
  void SetUp() override { vt.feed(GetParam().profile.lineDrawingSetUp); }
  // Rows come first, then columns. GoogleTest builds a new fixture for each test, so every case
  // starts on a fresh terminal.
  VTermScreen vt{25, 80};
};

TEST_P(RendererDepths, FullRepaintShowsEveryGlyphAndColour) {
  Screen s;
  s.view.blink = GetParam().blink;
  Renderer renderer(GetParam().profile);
  TerminalShadow shadow;
  Painted p;
  p.render(renderer, s, {}, shadow, vt);
  expectScreen(vt, s, GetParam().profile);
  if (GetParam().profile.glyphs == GlyphSet::LineDrawing) {
    // Searching from the last switch into the set shows that the frame does not end inside it.
    // Otherwise a later ASCII 'q' would appear as a horizontal line.
    size_t lastOn = p.bytes.rfind(GetParam().profile.lineDrawingOn);
    ASSERT_NE(lastOn, std::string::npos);
    EXPECT_NE(p.bytes.find(GetParam().profile.lineDrawingOff, lastOn), std::string::npos)
        << "the frame leaves the line-drawing set";
  }
  if (GetParam().profile.depth == ColourDepth::Monochrome) expectOnlySgr(p.bytes, ";0;1;4;5;7;");
  // Bright colours must be made with bold, as 90 to 97 are not in the list. Neither are 22, 25 and
  // 27, so attributes can only be switched off through 0.
  if (GetParam().profile.depth == ColourDepth::Colours8)
    expectOnlySgr(p.bytes, ";0;1;5;7;30;31;32;33;34;35;36;37;40;41;42;43;44;45;46;47;");
}

// Rounds of scattered changes, runs and cursor moves, diffed against the shadow.
TEST_P(RendererDepths, DiffsKeepTheTerminalEqualToTheScreen) {
  Screen s;
  s.view.blink = GetParam().blink;
  Renderer renderer(GetParam().profile);
  TerminalShadow shadow;
  Painted p;
  p.render(renderer, s, {}, shadow, vt);
  // The first frame has nothing to diff against, so its size is the bound that each later frame
  // must stay under.
  size_t fullBytes = p.bytes.size();
  // A fixed seed makes every run draw the same changes, so a failing round can be repeated.
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t range) {
    seed = seed * 1103515245 + 12345;
    // The product wraps at 32 bits, and the low bits of such a generator repeat after short
    // cycles, so the lowest eight are thrown away.
    return (seed >> 8) % range;
  };
  for (int round = 0; round < 40; ++round) {
    // The limit is drawn anew on every pass, so the number of changes is between 1 and 30, and low
    // numbers are far more likely. Taking next() out of the condition would change the whole
    // sequence.
    for (int i = 0; i < 1 + int(next(30)); ++i) {
      int row = int(next(25)), column = int(next(80)), length = 1 + int(next(20));
      // A quarter of the runs are spaces outright, which gives the diff stretches it may erase
      // instead of print.
      uint8_t ch = uint8_t(next(4) == 0 ? 0x20 : next(256)), attr = uint8_t(next(256));
      // Runs stop at the right edge and do not wrap: column 75 with length 10 changes columns 75
      // to 79.
      for (int c = column; c < std::min(80, column + length); ++c) s.set(row, c, ch, attr);
    }
    s.view.cursorRow = uint8_t(next(25));
    s.view.cursorColumn = uint8_t(next(80));
    p.render(renderer, s, {}, shadow, vt);
    SCOPED_TRACE(round);
    expectScreen(vt, s, GetParam().profile);
    if (HasFatalFailure()) return;
    EXPECT_LT(p.bytes.size(), fullBytes);
    EXPECT_EQ(vt.cursor().row, s.view.cursorRow);
    EXPECT_EQ(vt.cursor().col, s.view.cursorColumn);
  }
  p.render(renderer, s, {}, shadow, vt);
  EXPECT_EQ(p.bytes, "") << "an unchanged screen writes nothing";
}

TerminalProfile asciiOnly(ColourDepth depth) {
  TerminalProfile profile = profileOf("xterm", false);
  profile.depth = depth;
  profile.glyphs = GlyphSet::Ascii;
  profile.lineDrawingOn = profile.lineDrawingOff = profile.lineDrawingMap = "";
  return profile;
}

// The profiles are built when GoogleTest registers the suite, before a test body runs, so the
// terminfo entries named here have to be installed for the program to get that far.
INSTANTIATE_TEST_SUITE_P(Depths, RendererDepths,
                         testing::Values(DepthCase{"truecolour", Renderer(ColourDepth::TrueColour).profile(), true},
                                         DepthCase{"truecolour_noblink", Renderer(ColourDepth::TrueColour).profile(),
                                                   false},
                                         DepthCase{"256", Renderer(ColourDepth::Colours256).profile(), true},
                                         DepthCase{"256_noblink", Renderer(ColourDepth::Colours256).profile(), false},
                                         DepthCase{"16", Renderer(ColourDepth::Colours16).profile(), true},
                                         DepthCase{"16_noblink", Renderer(ColourDepth::Colours16).profile(), false},
                                         DepthCase{"xterm", profileOf("xterm", true), true},
                                         DepthCase{"xterm_noblink", profileOf("xterm", true), false},
                                         DepthCase{"screen_no_bce_no_ech", profileOf("screen", true), false},
                                         DepthCase{"no_color", profileOf("xterm-256color", true, true), true},
                                         DepthCase{"no_color_noblink", profileOf("xterm-256color", true, true), false},
                                         DepthCase{"vt100", profileOf("vt100", true), false},
                                         DepthCase{"vt100_lang_c", profileOf("vt100", false), true},
                                         DepthCase{"xterm_lang_c", profileOf("xterm", false), false},
                                         DepthCase{"ascii_8", asciiOnly(ColourDepth::Colours8), false},
                                         DepthCase{"ascii_mono", asciiOnly(ColourDepth::Monochrome), true}),
                         [](const testing::TestParamInfo<DepthCase>& info) { return std::string(info.param.name); });

TEST(Renderer, SwitchingBlinkModeRepaintsAttributeBit7) {
  Screen s;
  Renderer renderer(ColourDepth::Colours16);
  TerminalShadow shadow;
  VTermScreen vt(25, 80);
  Painted p;
  p.render(renderer, s, {}, shadow, vt);
  // No byte of text memory changes here, so a diff of the text alone would find nothing to do.
  // Cells with bit 7 set must still be redrawn, from blinking to a bright background.
  s.view.blink = false;
  p.render(renderer, s, {}, shadow, vt);
  expectScreen(vt, s, ColourDepth::Colours16);
}

TEST(Renderer, CursorPositionVisibilityAndShape) {
  struct Case {
    uint8_t start, end, row, column;
    bool visible;
    int shape;
  };
  // The cases share one shadow and one terminal, so each also tests the change from the one before
  // it. The last shows that the cursor comes back after three hidden cases.
  const Case cases[] = {
      {6, 7, 3, 4, true, VTERM_PROP_CURSORSHAPE_UNDERLINE},
      {0, 7, 24, 79, true, VTERM_PROP_CURSORSHAPE_BLOCK},
      {0x26, 7, 5, 5, false, 0},  // bit 5: hidden
      {7, 6, 5, 5, false, 0},     // start after end: no cursor
      {6, 7, 25, 0, false, 0},    // moved off the screen
      {12, 13, 10, 40, true, VTERM_PROP_CURSORSHAPE_UNDERLINE},
  };
  Screen s;
  Renderer renderer(ColourDepth::TrueColour);
  TerminalShadow shadow;
  VTermScreen vt(25, 80);
  Painted p;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.start) << "-" << int(c.end) << " at " << int(c.row));
    s.view.cursorStart = c.start;
    s.view.cursorEnd = c.end;
    s.view.cursorRow = c.row;
    s.view.cursorColumn = c.column;
    p.render(renderer, s, {}, shadow, vt);
    EXPECT_EQ(vt.cursorVisible, c.visible);
    // A hidden cursor has no position or shape worth comparing, which is why those cases carry 0
    // as their shape.
    if (!c.visible) continue;
    EXPECT_EQ(vt.cursorShape, c.shape);
    EXPECT_EQ(vt.cursor().row, c.row);
    EXPECT_EQ(vt.cursor().col, c.column);
  }
}

TEST(Renderer, LargerTerminalCentresTheScreenInTheBorderColour) {
  Screen s;
  s.view.borderColour = 12;  // light red
  s.view.blink = false;
  Renderer renderer(ColourDepth::TrueColour);
  TerminalShadow shadow;
  VTermScreen vt(31, 100);
  Painted p;
  p.render(renderer, s, {31, 100}, shadow, vt);
  // 31 - 25 leaves 6 rows and 100 - 80 leaves 20 columns, halved to an origin of 3, 10. The screen
  // covers rows 3 to 27 and columns 10 to 89.
  expectScreen(vt, s, ColourDepth::TrueColour, 3, 10);
  // Points on all four sides, among them columns 9 and 90, which touch the screen, and row 28, the
  // first below it.
  for (auto [row, column] : {std::pair{0, 0}, {2, 50}, {3, 9}, {3, 90}, {28, 99}, {30, 0}}) {
    EXPECT_EQ(vt.rgb(vt.cell(row, column).bg), 0xFF5555u) << row << "," << column;
    EXPECT_EQ(vt.glyph(row, column), U' ');
  }
  // A terminal whose erases take no colour (no bce, no ECH): the border printed.
  TerminalProfile screen = terminalProfile(TerminalEnvironment{"screen", "", false, true});
  // Makes sure this terminal really has neither ability; otherwise the part below would test the
  // erasing path a second time.
  ASSERT_FALSE(screen.eraseInColour || screen.eraseCharacters);
  Renderer printing(screen);
  TerminalShadow fresh;
  VTermScreen other(31, 100);
  p.render(printing, s, {31, 100}, fresh, other);
  expectScreen(other, s, screen, 3, 10);
  for (auto [row, column] : {std::pair{0, 0}, {2, 50}, {3, 9}, {3, 90}, {28, 99}, {30, 0}, {30, 99}}) {
    VTermScreenCell cell = other.cell(row, column);
    ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&cell.bg)) << row << "," << column;
    EXPECT_EQ(cell.bg.indexed.idx, 1) << "light red as red, at " << row << "," << column;
  }
  // The last column of the screen is terminal column 89, so a run or erase that went one cell too
  // far would damage the border at 90.
  s.set(0, 79, 'Q', 0x1E);
  s.view.cursorRow = 24;
  p.render(renderer, s, {31, 100}, shadow, vt);
  expectScreen(vt, s, ColourDepth::TrueColour, 3, 10);
  EXPECT_EQ(vt.rgb(vt.cell(3, 90).bg), 0xFF5555u) << "the change kept inside the screen";
  // Screen row 24 plus the origin's 3.
  EXPECT_EQ(vt.cursor().row, 27);
}

TEST(Renderer, SmallerTerminalFollowsTheCursorAndShowsANotice) {
  Screen s;
  Renderer renderer(ColourDepth::Colours256);
  TerminalShadow shadow;
  VTermScreen vt(20, 60);
  Painted p;
  s.view.cursorRow = 2;
  s.view.cursorColumn = 3;
  // The notice takes the bottom row, which leaves 19 rows by 60 columns for the screen. The cursor
  // at 2, 3 lies inside that, so the view starts at the top-left cell.
  p.render(renderer, s, {20, 60}, shadow, vt);
  for (int row = 0; row < 19; ++row)
    for (int column = 0; column < 60; ++column) expectCell(vt, s, ColourDepth::Colours256, row, column, row, column);
  EXPECT_EQ(vt.rowText(19, 0, 34), "terminal is 60x20; ZEL needs 80x25");

  s.view.cursorRow = 24;  // scrolls the view down to the cursor
  s.view.cursorColumn = 70;
  p.render(renderer, s, {20, 60}, shadow, vt);
  // The view moves just far enough to bring the cursor to its last row and column: 24 - 18 = 6
  // rows down and 70 - 59 = 11 columns right.
  for (int row = 0; row < 19; ++row)
    for (int column = 0; column < 60; ++column)
      expectCell(vt, s, ColourDepth::Colours256, row, column, row + 6, column + 11);
  EXPECT_EQ(vt.cursor().row, 18);
  EXPECT_EQ(vt.cursor().col, 59);
  EXPECT_EQ(vt.rowText(19, 0, 34), "terminal is 60x20; ZEL needs 80x25");

  s.view.cursorRow = 20;  // still in sight: the view stays
  p.render(renderer, s, {20, 60}, shadow, vt);
  // The view still shows rows 6 to 24, so row 20 appears at 20 - 6 = 14.
  EXPECT_EQ(vt.cursor().row, 14);

  // The same shadow is kept across the resize, so the renderer itself has to notice the new size
  // and replace the notice and the shifted view.
  vt.resize(25, 80);
  p.render(renderer, s, {25, 80}, shadow, vt);
  expectScreen(vt, s, ColourDepth::Colours256);
}

TEST(Renderer, OneCellChangeWritesFewBytes) {
  Screen s;
  s.fill(' ', 0x6E);
  Renderer renderer(ColourDepth::Colours256);
  TerminalShadow shadow;
  VTermScreen vt(25, 80);
  Painted p;
  // The cursor rests away from the changed cell, so the cost of moving back is counted too.
  s.view.cursorRow = 22;
  s.view.cursorColumn = 30;
  p.render(renderer, s, {}, shadow, vt);
  s.set(14, 40, 'X', 0x3F);
  p.render(renderer, s, {}, shadow, vt);
  expectScreen(vt, s, ColourDepth::Colours256);
  // Move there, set two colours, one byte, move back.
  EXPECT_LE(p.bytes.size(), 40u) << p.bytes;
}

// REP repeats one-byte glyphs only: tmux repeats nothing after a
// multi-byte character, and terminals without the capability get none.
TEST(Renderer, RepeatsAndErasesKeepBlankScreensSmall) {
  Screen s;
  s.fill(' ', 0x17);
  // U+2550 takes three bytes in UTF-8, so this row costs 240 bytes even with REP. The limits below
  // then leave no room for printing the 23 blank rows, 1840 spaces, one by one.
  for (int c = 0; c < 80; ++c) s.set(0, c, 0xCD, 0x1F);
  for (int c = 0; c < 80; ++c) s.set(1, c, 'x', 0x1F);
  struct Case {
    bool repeat;
    size_t maximumBytes;
  };
  for (Case c : {Case{true, 400}, Case{false, 500}}) {
    Renderer renderer(ColourDepth::TrueColour, c.repeat);
    TerminalShadow shadow;
    VTermScreen vt(25, 80);
    Painted p;
    p.render(renderer, s, {}, shadow, vt);
    expectScreen(vt, s, ColourDepth::TrueColour);
    EXPECT_LT(p.bytes.size(), c.maximumBytes) << p.bytes;
    EXPECT_EQ(p.bytes.find("\u2550\x1b[79b"), std::string::npos) << "no REP after a multi-byte glyph";
    // One 'x' and a repeat of 79 make the 80 columns in 6 bytes instead of 80. The sequence must
    // be there with the capability and absent without it.
    EXPECT_EQ(p.bytes.find("x\x1b[79b") != std::string::npos, c.repeat) << p.bytes;
  }
}

TEST(Renderer, BellRingsOncePerNewBell) {
  Screen s;
  Renderer renderer(ColourDepth::Colours16);
  TerminalShadow shadow;
  VTermScreen vt(25, 80);
  Painted p;
  p.render(renderer, s, {}, shadow, vt);
  // The count jumps by three within one frame and still gives a single BEL. The frame after it,
  // with the count unchanged, must be silent.
  s.view.bellCount = 3;
  p.render(renderer, s, {}, shadow, vt);
  EXPECT_EQ(p.bytes, "\a");
  p.render(renderer, s, {}, shadow, vt);
  EXPECT_EQ(p.bytes, "");
  EXPECT_EQ(vt.bells, 1);
}

TEST(Renderer, InvalidShadowRepaintsEverything) {
  Screen s;
  Renderer renderer(ColourDepth::Colours16);
  TerminalShadow shadow;
  VTermScreen vt(25, 80);
  Painted p;
  p.render(renderer, s, {}, shadow, vt);
  vt.feed("\x1b[0m\x1b[2J\x1b[31mgarbage");  // another program drew over the screen
  // The renderer cannot see what others drew. With the shadow still valid it would find no
  // difference and leave the garbage standing.
  shadow.valid = 0;
  p.render(renderer, s, {}, shadow, vt);
  expectScreen(vt, s, ColourDepth::Colours16);
}

// The terminals' own descriptions (the system's terminfo), the locale and NO_COLOR.
TEST(TerminalProfile, FollowsTerminfoTheLocaleAndNoColor) {
  struct Case {
    const char* term;
    const char* colorterm;
    bool noColour, utf8;
    ColourDepth depth;
    GlyphSet glyphs;
  };
  // NO_COLOR wins over COLORTERM, and COLORTERM adds no colours to a vt100, which has none. The
  // locale decides between Unicode and the other glyph sets, and a terminal with no line-drawing
  // set gets ASCII.
  const Case cases[] = {
      {"xterm-256color", "truecolor", false, true, ColourDepth::TrueColour, GlyphSet::Unicode},
      {"xterm-256color", "24bit", false, true, ColourDepth::TrueColour, GlyphSet::Unicode},
      {"xterm-256color", "", false, true, ColourDepth::Colours256, GlyphSet::Unicode},
      {"screen-256color", "", false, true, ColourDepth::Colours256, GlyphSet::Unicode},
      {"rxvt", "", false, true, ColourDepth::Colours8, GlyphSet::Unicode},
      {"xterm", "", false, true, ColourDepth::Colours8, GlyphSet::Unicode},
      {"xterm-256color", "truecolor", true, true, ColourDepth::Monochrome, GlyphSet::Unicode},
      {"vt100", "truecolor", false, true, ColourDepth::Monochrome, GlyphSet::Unicode},
      {"vt100", "", false, false, ColourDepth::Monochrome, GlyphSet::LineDrawing},
      {"xterm", "", false, false, ColourDepth::Colours8, GlyphSet::LineDrawing},
      {"sun", "", false, false, ColourDepth::Monochrome, GlyphSet::Ascii},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    TerminalProfile profile = terminalProfile(TerminalEnvironment{c.term, c.colorterm, c.noColour, c.utf8});
    EXPECT_EQ(profile.depth, c.depth);
    EXPECT_EQ(profile.glyphs, c.glyphs);
  }
  TerminalProfile vt100 = profileOf("vt100", false);
  EXPECT_FALSE(vt100.repeat);
  EXPECT_FALSE(vt100.eraseCharacters);
  EXPECT_FALSE(vt100.eraseInColour);
  EXPECT_EQ(vt100.lineDrawingOn, "\x0e");
  // ESC ( B keeps ASCII in G0 and ESC ) 0 puts the line-drawing set in G1, so the single byte 0Eh
  // above is enough to switch to it.
  EXPECT_EQ(vt100.lineDrawingSetUp, "\x1b(B\x1b)0");
  EXPECT_EQ(vt100.lineDrawingCharacter('q'), 'q');
  EXPECT_EQ(vt100.lineDrawingCharacter('+'), 0) << "a VT100 has no arrows";
  TerminalProfile xterm = profileOf("xterm", true);
  EXPECT_TRUE(xterm.repeat && xterm.eraseCharacters && xterm.eraseInColour);
  EXPECT_EQ(colourDepthFor(16, "", false), ColourDepth::Colours16);
  // A count between two depths is rounded down, so 88 colours are used as 16. The -1 below is
  // terminfo's answer for a number the terminal does not have.
  EXPECT_EQ(colourDepthFor(88, "", false), ColourDepth::Colours16);
  EXPECT_EQ(colourDepthFor(-1, "", false), ColourDepth::Monochrome);
}

TEST(TerminalProfile, TerminalsThatCannotShowThePcAreRefusedInWords) {
  struct Case {
    const char* term;
    const char* words;
  };
  const Case cases[] = {
      {"dumb", "cannot move the cursor"},
      {"", "TERM is not set"},
      {"no-such-terminal-type", "unknown to terminfo"},
  };
  for (const Case& c : cases) {
    try {
      terminalProfile(TerminalEnvironment{c.term, "", false, true});
      // Reached only if nothing was thrown. It records the failure without leaving the test, so
      // the remaining terminals are still tried.
      ADD_FAILURE() << c.term << " was not refused";
    } catch (const TerminalError& error) {
      EXPECT_NE(std::string(error.what()).find(c.words), std::string::npos) << error.what();
    }
  }
}

TEST(ColourDepth, Nearest256ColoursOfTheCgaPalette) {
  // The cube's levels are 0, 95, 135, 175, 215 and 255. AAh (170) is nearest to 175, level 3, and
  // 55h (85) to 95, level 1, which gives 16 + 36 * 3 + 6 * 1 + 0 = 130.
  EXPECT_EQ(nearestXterm256(0xAA5500), 130);
  EXPECT_EQ(nearestXterm256(0x000000), 16);
  EXPECT_EQ(nearestXterm256(0xFFFFFF), 231);
  // The grey ramp wins here: entry 240 is 8 + 10 * 8 = 88, only 3 away from 85, while the cube's
  // nearest grey is 95.
  EXPECT_EQ(nearestXterm256(0x555555), 240);
}

}  // namespace
}  // namespace zel
