// Console output through DOS with and without the PC's driver for colour
// escape sequences: what the text memory holds afterwards.
#include <string>

#include "tests/unit/dos/dostestutil.h"

namespace zel {
namespace {

constexpr uint16_t kStandardOutput = 1;

// Writes `text` to standard output from row 5, column 0 of a screen of
// blanks in 70h; returns the pc for its cells.
void writeOut(test::TestPc& pc, const std::string& text) {
  Bios& bios = pc.pc().bios();
  bios.setCursorPosition(0, 0, 0);
  bios.writeCharAttr(' ', 0x70, 0, 2000);
  bios.setCursorPosition(0, 5, 0);
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  auto written = pc.pc().dos().writeFile(kStandardOutput, std::span<const uint8_t>(bytes, text.size()));
  ASSERT_TRUE(written.ok());
  EXPECT_EQ(written.value, text.size());
}

std::string rowText(test::TestPc& pc, int count) {
  std::string text;
  for (int column = 0; column < count; ++column) text += static_cast<char>(pc.character(5, column));
  return text;
}

TEST(DosConsole, WithoutADriverSequencesAreCharacters) {
  test::TestPc pc;
  writeOut(pc, "\x1B[1;44;33mab");
  EXPECT_EQ(rowText(pc, 12), "\x1B[1;44;33mab");
  EXPECT_EQ(pc.attribute(5, 11), 0x70) << "the cell's attribute kept";
}

// The sequence, then "ab": what is shown and in which attribute.
TEST(DosConsole, TheDriverTakesColourSequences) {
  struct Case {
    const char* text;
    const char* shown;
    uint8_t attribute;  // of the first character shown
  };
  const Case cases[] = {
      {"\x1B[1;44;33mab", "ab", 0x1E},  // bright yellow on blue
      {"\x1B[1;43;33mab", "ab", 0x6E},  // the colour file's sequence: yellow on brown
      {"\x1B[31mab", "ab", 0x04},       // ANSI red is the PC's colour 4
      {"\x1B[34;41mab", "ab", 0x41},    // blue on red
      {"\x1B[1;44;33m\x1B[0mab", "ab", 0x07},
      {"\x1B[5;32;7mab", "ab", 0xA0},  // blink, green, reversed
      {"\x1B[mab", "ab", 0x07},        // no parameter: the plain attribute
      {"\x1B[2Jab", "ab", 0x70},       // another sequence: taken, no colour
      {"\x1B"
       "ab",
       "ab", 0x70},  // ESC without "[": dropped, "a" shown
      {"\x1B[1;4\x07"
       "ab",
       "ab", 0x70},  // broken off: the byte that broke it goes on
  };
  for (const Case& c : cases) {
    test::TestPc pc;
    pc.machine().consoleColourSequences = 1;
    writeOut(pc, c.text);
    EXPECT_EQ(rowText(pc, 3), std::string(c.shown) + " ") << c.text + 1;
    EXPECT_EQ(pc.attribute(5, 0), c.attribute) << c.text + 1;
    EXPECT_EQ(pc.attribute(5, 2), 0x70) << "cells not written keep theirs: " << c.text + 1;
  }
}

}  // namespace
}  // namespace zel
