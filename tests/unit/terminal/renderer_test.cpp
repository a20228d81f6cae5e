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
  std::array<uint8_t, kTextMemoryBytes> text{};
  ScreenView view;

  Screen() {
    for (int i = 0; i < kScreenRows * kScreenColumns; ++i) {
      text[i * 2] = uint8_t(i);
      text[i * 2 + 1] = uint8_t(i * 37 + i / 256);
    }
    view.text = text.data();
  }
  void fill(uint8_t character, uint8_t attribute) {
    for (int i = 0; i < kScreenRows * kScreenColumns; ++i) set(i / 80, i % 80, character, attribute);
  }
  void set(int row, int column, uint8_t character, uint8_t attribute) {
    text[(row * 80 + column) * 2] = character;
    text[(row * 80 + column) * 2 + 1] = attribute;
  }
};

bool blank(uint8_t character) { return character == 0 || character == 0x20; }

// Expects the terminal cell at (row, column) to show screen cell (screenRow, screenColumn).
void expectCell(const VTermScreen& vt, const Screen& s, ColourDepth depth, int row, int column, int screenRow,
                int screenColumn) {
  uint8_t ch = s.text[(screenRow * 80 + screenColumn) * 2];
  uint8_t attr = s.text[(screenRow * 80 + screenColumn) * 2 + 1];
  int background = s.view.blink ? (attr >> 4 & 7) : attr >> 4;
  VTermScreenCell cell = vt.cell(row, column);
  SCOPED_TRACE(testing::Message() << "cell " << screenRow << "," << screenColumn << " char " << int(ch) << " attr "
                                  << int(attr));
  ASSERT_EQ(vt.glyph(row, column), blank(ch) ? U' ' : cp437ToUnicode(ch));
  if (depth == ColourDepth::Colours16) {
    ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&cell.bg));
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

void expectScreen(const VTermScreen& vt, const Screen& s, ColourDepth depth, int originRow = 0, int originColumn = 0) {
  for (int row = 0; row < 25; ++row)
    for (int column = 0; column < 80; ++column) {
      expectCell(vt, s, depth, originRow + row, originColumn + column, row, column);
      if (testing::Test::HasFatalFailure()) return;
    }
}

struct Painted {
  std::string bytes;
  void render(const Renderer& r, const Screen& s, TerminalSize size, TerminalShadow& shadow, VTermScreen& vt) {
    bytes.clear();
    r.render(s.view, size, shadow, bytes);
    vt.feed(bytes);
  }
};

struct DepthCase {
  ColourDepth depth;
  bool blink;
};

class RendererDepths : public testing::TestWithParam<DepthCase> {};

TEST_P(RendererDepths, FullRepaintShowsEveryGlyphAndColour) {
  Screen s;
  s.view.blink = GetParam().blink;
  Renderer renderer(GetParam().depth);
  TerminalShadow shadow;
  VTermScreen vt(25, 80);
  Painted p;
  p.render(renderer, s, {}, shadow, vt);
  expectScreen(vt, s, GetParam().depth);
}

// Rounds of scattered changes, runs and cursor moves, diffed against the shadow.
TEST_P(RendererDepths, DiffsKeepTheTerminalEqualToTheScreen) {
  Screen s;
  s.view.blink = GetParam().blink;
  Renderer renderer(GetParam().depth);
  TerminalShadow shadow;
  VTermScreen vt(25, 80);
  Painted p;
  p.render(renderer, s, {}, shadow, vt);
  size_t fullBytes = p.bytes.size();
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t range) {
    seed = seed * 1103515245 + 12345;
    return (seed >> 8) % range;
  };
  for (int round = 0; round < 40; ++round) {
    for (int i = 0; i < 1 + int(next(30)); ++i) {
      int row = int(next(25)), column = int(next(80)), length = 1 + int(next(20));
      uint8_t ch = uint8_t(next(4) == 0 ? 0x20 : next(256)), attr = uint8_t(next(256));
      for (int c = column; c < std::min(80, column + length); ++c) s.set(row, c, ch, attr);
    }
    s.view.cursorRow = uint8_t(next(25));
    s.view.cursorColumn = uint8_t(next(80));
    p.render(renderer, s, {}, shadow, vt);
    SCOPED_TRACE(round);
    expectScreen(vt, s, GetParam().depth);
    if (HasFatalFailure()) return;
    EXPECT_LT(p.bytes.size(), fullBytes);
    EXPECT_EQ(vt.cursor().row, s.view.cursorRow);
    EXPECT_EQ(vt.cursor().col, s.view.cursorColumn);
  }
  p.render(renderer, s, {}, shadow, vt);
  EXPECT_EQ(p.bytes, "") << "an unchanged screen writes nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Depths, RendererDepths,
    testing::Values(DepthCase{ColourDepth::TrueColour, true}, DepthCase{ColourDepth::TrueColour, false},
                    DepthCase{ColourDepth::Colours256, true}, DepthCase{ColourDepth::Colours256, false},
                    DepthCase{ColourDepth::Colours16, true}, DepthCase{ColourDepth::Colours16, false}));

TEST(Renderer, SwitchingBlinkModeRepaintsAttributeBit7) {
  Screen s;
  Renderer renderer(ColourDepth::Colours16);
  TerminalShadow shadow;
  VTermScreen vt(25, 80);
  Painted p;
  p.render(renderer, s, {}, shadow, vt);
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
  expectScreen(vt, s, ColourDepth::TrueColour, 3, 10);
  for (auto [row, column] : {std::pair{0, 0}, {2, 50}, {3, 9}, {3, 90}, {28, 99}, {30, 0}}) {
    EXPECT_EQ(vt.rgb(vt.cell(row, column).bg), 0xFF5555u) << row << "," << column;
    EXPECT_EQ(vt.glyph(row, column), U' ');
  }
  s.set(0, 79, 'Q', 0x1E);
  s.view.cursorRow = 24;
  p.render(renderer, s, {31, 100}, shadow, vt);
  expectScreen(vt, s, ColourDepth::TrueColour, 3, 10);
  EXPECT_EQ(vt.rgb(vt.cell(3, 90).bg), 0xFF5555u) << "the change kept inside the screen";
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
  p.render(renderer, s, {20, 60}, shadow, vt);
  for (int row = 0; row < 19; ++row)
    for (int column = 0; column < 60; ++column) expectCell(vt, s, ColourDepth::Colours256, row, column, row, column);
  EXPECT_EQ(vt.rowText(19, 0, 34), "terminal is 60x20; ZEL needs 80x25");

  s.view.cursorRow = 24;  // scrolls the view down to the cursor
  s.view.cursorColumn = 70;
  p.render(renderer, s, {20, 60}, shadow, vt);
  for (int row = 0; row < 19; ++row)
    for (int column = 0; column < 60; ++column)
      expectCell(vt, s, ColourDepth::Colours256, row, column, row + 6, column + 11);
  EXPECT_EQ(vt.cursor().row, 18);
  EXPECT_EQ(vt.cursor().col, 59);
  EXPECT_EQ(vt.rowText(19, 0, 34), "terminal is 60x20; ZEL needs 80x25");

  s.view.cursorRow = 20;  // still in sight: the view stays
  p.render(renderer, s, {20, 60}, shadow, vt);
  EXPECT_EQ(vt.cursor().row, 14);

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
  shadow.valid = 0;
  p.render(renderer, s, {}, shadow, vt);
  expectScreen(vt, s, ColourDepth::Colours16);
}

TEST(ColourDepth, DetectedFromTermAndColorterm) {
  struct Case {
    const char* term;
    const char* colorterm;
    ColourDepth depth;
  };
  const Case cases[] = {
      {"xterm-256color", "truecolor", ColourDepth::TrueColour},
      {"xterm", "24bit", ColourDepth::TrueColour},
      {"screen-256color", nullptr, ColourDepth::Colours256},
      {"xterm-256color", "", ColourDepth::Colours256},
      {"linux", nullptr, ColourDepth::Colours16},
      {nullptr, nullptr, ColourDepth::Colours16},
  };
  for (const Case& c : cases) EXPECT_EQ(detectColourDepth(c.term, c.colorterm), c.depth) << (c.term ? c.term : "null");
}

TEST(ColourDepth, Nearest256ColoursOfTheCgaPalette) {
  EXPECT_EQ(nearestXterm256(0xAA5500), 130);
  EXPECT_EQ(nearestXterm256(0x000000), 16);
  EXPECT_EQ(nearestXterm256(0xFFFFFF), 231);
  EXPECT_EQ(nearestXterm256(0x555555), 240);
}

}  // namespace
}  // namespace zel
