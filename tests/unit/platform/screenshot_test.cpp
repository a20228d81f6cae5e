// The screen's pictures drawn from screens made here, read back with
// netpbm's pngtopnm; and the console fonts the picture font is made from.
#include "runtime/platform/screenshot.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <set>
#include <string>

#include "runtime/platform/font/psffont.h"
#include "tests/support/pngjudge.h"
#include "tests/support/tempdir.h"

namespace zel {
namespace {

using TextMemory = std::array<uint8_t, kTextMemoryBytes>;

test::DecodedPicture roundTrip(const TextMemory& text, bool blink) {
  test::TempDir dir;
  ScreenView view;
  view.text = text.data();
  view.blink = blink;
  EXPECT_EQ(writeScreenPng(view, PictureSettings{}, dir.at("screen.png")), "") << "the default font lacks nothing";
  return test::decodePng(dir.at("screen.png"));
}

bool haveDefaultFont() { return access(kDefaultScreenFont, R_OK) == 0; }

// Every attribute, on a full block (all foreground) and on a blank (all
// background), with blinking on and off.
TEST(ScreenPng, EveryAttributeInBothBlinkModes) {
  ZEL_REQUIRE_JUDGES("pngtopnm");
  if (!haveDefaultFont()) ZEL_HOST_LACKS(kDefaultScreenFont);
  TextMemory text{};
  for (int cell = 0; cell < kScreenRows * kScreenColumns; ++cell) {
    text[size_t(cell) * 2] = cell % 2 ? 0x20 : 0xDB;
    text[size_t(cell) * 2 + 1] = uint8_t(cell / 2 % 256);
  }
  for (bool blink : {false, true}) {
    test::DecodedPicture picture = roundTrip(text, blink);
    ASSERT_EQ(picture.problem, "");
    ASSERT_EQ(picture.width, 720);
    ASSERT_EQ(picture.height, 400);
    for (int cell = 0; cell < 512; ++cell) {
      int attribute = cell / 2, x = cell % 80 * 9, y = cell / 80 * 16;
      uint32_t expected =
          cell % 2 ? test::kCgaRgb[blink ? attribute >> 4 & 7 : attribute >> 4] : test::kCgaRgb[attribute & 0x0F];
      for (int dy = 0; dy < 16; ++dy)
        for (int dx = 0; dx < 9; ++dx)
          ASSERT_EQ(picture.at(x + dx, y + dy), expected)
              << "attribute " << std::hex << attribute << (cell % 2 ? " blank" : " block") << " blink " << blink;
    }
  }
}

// Each code page 437 character has a glyph of its own; 00h, 20h and FFh are
// blank.
TEST(ScreenPng, EveryCharacterHasItsGlyph) {
  ZEL_REQUIRE_JUDGES("pngtopnm");
  if (!haveDefaultFont()) ZEL_HOST_LACKS(kDefaultScreenFont);
  TextMemory text{};
  for (int code = 0; code < 256; ++code) {
    text[size_t(code) * 2] = uint8_t(code);
    text[size_t(code) * 2 + 1] = 0x07;
  }
  test::DecodedPicture picture = roundTrip(text, true);
  ASSERT_EQ(picture.problem, "");
  std::set<std::string> glyphs;
  for (int code = 0; code < 256; ++code) {
    std::string glyph;
    for (int dy = 0; dy < 16; ++dy)
      for (int dx = 0; dx < 9; ++dx)
        glyph += picture.at(code % 80 * 9 + dx, code / 80 * 16 + dy) == 0xAAAAAA ? '#' : '.';
    bool blank = glyph.find('#') == std::string::npos;
    EXPECT_EQ(blank, code == 0x00 || code == 0x20 || code == 0xFF) << std::hex << code;
    if (!blank) EXPECT_TRUE(glyphs.insert(glyph).second) << std::hex << code << " looks like another character";
  }
}

TEST(ScreenPng, AnUnwritablePathIsAnError) {
  TextMemory text{};
  ScreenView view;
  view.text = text.data();
  EXPECT_THROW((void)writeScreenPng(view, PictureSettings{}, "/nonexistent/folder/screen.png"), std::runtime_error);
  EXPECT_THROW((void)screenPng(view, PictureSettings{"/nonexistent.psf.gz", PictureAspect::Square}), ScreenFontError);
}

// A PSF2 font of 256 8x16 glyphs whose table maps glyph n to character n.
std::vector<uint8_t> psf2Font(int glyphCount) {
  std::vector<uint8_t> bytes = {0x72, 0xB5, 0x4A, 0x86, 0, 0, 0, 0, 32, 0, 0, 0, 1, 0, 0, 0};
  for (uint32_t field : {uint32_t(glyphCount), 16u, 16u, 8u})
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(uint8_t(field >> shift));
  bytes.resize(bytes.size() + size_t(glyphCount) * 16, 0x18);
  for (int glyph = 0; glyph < glyphCount; ++glyph) {
    if (glyph < 0x80) bytes.push_back(uint8_t(glyph));
    bytes.push_back(0xFF);
  }
  return bytes;
}

// A font of ASCII alone: the rest of code page 437 is boxes, and named.
TEST(PsfFont, TheCharactersAFontLacksAreBoxes) {
  PsfFont ascii = parsePsf(psf2Font(256));
  EXPECT_EQ(ascii.glyphCount(), 256);
  EXPECT_EQ(ascii.glyphOfChar.at(U'A'), 0x41);
  Cp437Glyphs glyphs = cp437Glyphs(ascii);
  ASSERT_EQ(glyphs.rows.size(), 256u * 16u);
  std::vector<uint8_t> expected;
  for (int code = 1; code < 256; ++code)
    if (code < 0x20 || code >= 0x7F) expected.push_back(uint8_t(code));
  EXPECT_EQ(glyphs.lacking, expected);
  EXPECT_EQ(glyphs.rows[0x41 * 16 + 5], 0x18) << "A is the font's";
  EXPECT_EQ(glyphs.rows[0x01 * 16 + 2], 0x7E) << "01h is a box";
  EXPECT_EQ(cp437Codes({0x01, 0x7F, 0xDB}), "01h 7Fh DBh");
}

TEST(PsfFont, WhatIsNoFontIsRefused) {
  std::vector<uint8_t> cut = psf2Font(256);
  cut.resize(100);
  EXPECT_THROW(parsePsf(cut), PsfError);
  EXPECT_THROW(parsePsf({'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'}), PsfError);
  EXPECT_THROW(readPsfFile("/nonexistent.psf.gz"), PsfError);
  EXPECT_THROW(readPsfFile("/dev/zero"), PsfError) << "a file without end is no font";
  PsfFont small = parsePsf(psf2Font(256));
  small.heightPixels = 8;
  EXPECT_THROW(cp437Glyphs(small), PsfError);
}

// The default font, read as the pictures read it.
TEST(PsfFont, TheDefaultConsoleFontHasEveryCharacter) {
  if (!haveDefaultFont()) ZEL_HOST_LACKS(kDefaultScreenFont);
  Cp437Glyphs glyphs = cp437Glyphs(readPsfFile(kDefaultScreenFont));
  ASSERT_EQ(glyphs.rows.size(), 256u * 16u);
  EXPECT_TRUE(glyphs.lacking.empty()) << cp437Codes(glyphs.lacking);
  for (int row = 0; row < 16; ++row) EXPECT_EQ(glyphs.rows[0xDB * 16 + row], 0xFF) << "the full block, row " << row;
}

}  // namespace
}  // namespace zel
