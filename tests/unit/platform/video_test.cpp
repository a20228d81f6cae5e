#include <gtest/gtest.h>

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
