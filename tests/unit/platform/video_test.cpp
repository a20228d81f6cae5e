#include <gtest/gtest.h>

#include <cstring>
#include <span>
#include <string>

#include "tests/support/testpc.h"

namespace zel {
namespace {

TEST(Video, TeletypeWrapsAtColumn80AndScrollsAtTheBottom) {
  test::TestPc pc;
  Bios& bios = pc.pc().bios();
  bios.setVideoMode(3);
  bios.setCursorPosition(0, 24, 78);
  bios.writeCharAttr(' ', 0x4E, 0, 2);  // the bottom row's last cells in yellow on red
  bios.setCursorPosition(0, 0, 0);
  bios.writeTeletype('T');
  bios.setCursorPosition(0, 24, 78);
  bios.writeTeletype('x');
  bios.writeTeletype('y');  // column 79: the cursor wraps, the screen scrolls
  EXPECT_EQ(pc.machine().cursorRow, 24);
  EXPECT_EQ(pc.machine().cursorColumn, 0);
  EXPECT_EQ(pc.character(23, 78), 'x');
  EXPECT_EQ(pc.character(23, 79), 'y');
  EXPECT_NE(pc.character(0, 0), 'T') << "row 0 scrolled away";
  EXPECT_EQ(pc.attribute(24, 0), 0x07) << "new row takes the attribute under the cursor";
  bios.writeTeletype('\r');
  bios.writeTeletype('\n');
  EXPECT_EQ(pc.machine().cursorRow, 24);
  bios.writeTeletype('a');
  bios.writeTeletype('\b');
  EXPECT_EQ(pc.machine().cursorColumn, 0);
  bios.writeTeletype('\b');
  EXPECT_EQ(pc.machine().cursorColumn, 0) << "backspace stops at column 0";
  uint32_t bells = pc.machine().bellCount;
  bios.writeTeletype(0x07);
  EXPECT_EQ(pc.machine().bellCount, bells + 1);
  EXPECT_EQ(pc.machine().cursorColumn, 0);
}

// A string given to the teletype at once leaves the screen and cursor that
// its characters given one at a time leave: runs across the row's end and
// the bottom (scrolling), control characters inside a run, glyphs below
// 20h that are no control, a cursor outside the screen.
TEST(Video, TeletypeOfAStringIsItsCharactersOneByOne) {
  struct Case {
    uint8_t row, column;
    std::string text;
  };
  std::string long100;
  for (int n = 0; n < 100; ++n) long100 += char('a' + n % 26);
  // Glyphs below 0Eh that are no control, and controls, at either end of
  // runs of eight.
  std::string nearControls = std::string("abcdefgh") + '\0' + "\x0b\x0c\x0e" + "ijkl" + "qrstuvw\r" + "1234567\x07" +
                             "\x01\x02\x03\x04\x05\x06\x09\x0b" + "\x08tail";
  const Case cases[] = {
      {0, 0, "hello"},
      {3, 75, "0123456789"},
      {24, 70, long100},
      {24, 79, "xy\r\nz"},
      {10, 10, "ab\x07cd\x08e\x01\x1f\x1b\rf\n\ng"},
      {12, 78, "pq\b\brs"},
      {30, 5, "off\rscreen"},
      {5, 90, "past the last column\r\nback"},
      {7, 40, nearControls},
  };
  for (const Case& c : cases) {
    test::TestPc whole, single;
    for (test::TestPc* pc : {&whole, &single}) {
      pc->pc().bios().setVideoMode(3);
      pc->pc().bios().setCursorPosition(0, 24, 0);
      pc->pc().bios().writeCharAttr(' ', 0x4E, 0, 80);  // the bottom row's attribute scrolls up
      pc->pc().bios().setCursorPosition(0, c.row, c.column);
    }
    auto bytes = reinterpret_cast<const uint8_t*>(c.text.data());
    whole.pc().bios().writeTeletype(std::span<const uint8_t>(bytes, c.text.size()));
    for (uint8_t byte : std::span<const uint8_t>(bytes, c.text.size())) single.pc().bios().writeTeletype(byte);
    EXPECT_EQ(std::memcmp(whole.machine().textMemory, single.machine().textMemory, sizeof whole.machine().textMemory),
              0)
        << c.text;
    EXPECT_EQ(whole.machine().cursorRow, single.machine().cursorRow) << c.text;
    EXPECT_EQ(whole.machine().cursorColumn, single.machine().cursorColumn) << c.text;
    EXPECT_EQ(whole.machine().bellCount, single.machine().bellCount) << c.text;
  }
  // The long run from row 24 column 70 scrolls twice: its first ten
  // characters end on row 22, the next 80 fill row 23, the last ten begin
  // row 24.
  test::TestPc pc;
  pc.pc().bios().setCursorPosition(0, 24, 70);
  pc.pc().bios().writeTeletype(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(long100.data()), 100));
  EXPECT_EQ(pc.character(22, 70), 'a');
  EXPECT_EQ(pc.character(22, 79), 'j');
  EXPECT_EQ(pc.character(23, 0), 'k');
  EXPECT_EQ(pc.character(23, 79), 'l');
  EXPECT_EQ(pc.character(24, 0), 'm');
  EXPECT_EQ(pc.character(24, 9), 'v');
  EXPECT_EQ(pc.machine().cursorRow, 24);
  EXPECT_EQ(pc.machine().cursorColumn, 10);
}

TEST(Video, TeletypeKeepsTheCellAttribute) {
  test::TestPc pc;
  Bios& bios = pc.pc().bios();
  bios.setCursorPosition(0, 5, 5);
  bios.writeCharAttr(' ', 0x3F, 0, 3);
  bios.writeTeletype('q');
  EXPECT_EQ(pc.character(5, 5), 'q');
  EXPECT_EQ(pc.attribute(5, 5), 0x3F);
}

TEST(Video, WriteCharAttrDoesNotMoveTheCursorAndStopsAtTheEnd) {
  test::TestPc pc;
  Bios& bios = pc.pc().bios();
  bios.setCursorPosition(0, 24, 70);
  bios.writeCharAttr('#', 0x1E, 0, 2000);
  EXPECT_EQ(pc.character(24, 79), '#');
  EXPECT_EQ(pc.machine().cursorColumn, 70);
  CharAttr at = bios.readCharAttr(0);
  EXPECT_EQ(at.character, '#');
  EXPECT_EQ(at.attribute, 0x1E);
}

// Exactly `count` cells change, whatever the count's remainder by four,
// across a row's end; the cells on either side keep theirs.
TEST(Video, WriteCharAttrCoversJustItsCount) {
  for (uint16_t count = 1; count <= 9; ++count) {
    test::TestPc pc;
    Bios& bios = pc.pc().bios();
    bios.setCursorPosition(0, 6, 0);
    bios.writeCharAttr('.', 0x07, 0, 240);
    bios.setCursorPosition(0, 6, 76);
    bios.writeCharAttr('#', 0x1E, 0, count);
    for (int cell = 75; cell <= 86; ++cell) {
      int row = 6 + cell / 80, column = cell % 80;
      bool covered = cell >= 76 && cell < 76 + count;
      EXPECT_EQ(pc.character(row, column), covered ? '#' : '.') << "count " << count << ", cell " << cell;
      EXPECT_EQ(pc.attribute(row, column), covered ? 0x1E : 0x07) << "count " << count << ", cell " << cell;
    }
  }
}

TEST(Video, WriteStringMode1LeavesTheCursorAfterTheText) {
  test::TestPc pc;
  Bios& bios = pc.pc().bios();
  bios.writeString(1, 0, 0x3F, 9, 3, std::string_view("ab\0", 3));
  EXPECT_EQ(pc.character(9, 3), 'a');
  EXPECT_EQ(pc.character(9, 5), 0);
  EXPECT_EQ(pc.attribute(9, 5), 0x3F);
  EXPECT_EQ(pc.machine().cursorColumn, 6);
  bios.writeString(0, 0, 0x1F, 2, 0, "zz");
  EXPECT_EQ(pc.machine().cursorRow, 9) << "mode 0 keeps the cursor";
}

TEST(Video, ModeSetClearsAndResetsShapeBlinkAndBorder) {
  test::TestPc pc;
  Bios& bios = pc.pc().bios();
  bios.setCursorShape(0x20, 0x07);
  bios.setOverscan(9);
  bios.writePort(0x3D8, 0x09);
  bios.setCursorPosition(0, 3, 3);
  bios.writeCharAttr('k', 0x4F, 0, 1);
  bios.setVideoMode(3);
  EXPECT_EQ(pc.character(3, 3), ' ');
  EXPECT_EQ(pc.attribute(3, 3), 0x07);
  EXPECT_EQ(pc.machine().cursorStart, 6);
  EXPECT_EQ(pc.machine().modeControl, 0x29);
  EXPECT_EQ(bios.readOverscan(), 0);
  EXPECT_EQ(bios.videoMode(), 3);
  EXPECT_EQ((bios.equipmentList() >> 4) & 3, 2) << "80x25 colour";
}

}  // namespace
}  // namespace zel
