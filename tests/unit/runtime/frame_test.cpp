#include "runtime/frame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/platform/machine/clock.h"
#include "tests/support/testpc.h"

namespace zel {
namespace {

struct Painted {
  uint8_t border;
  uint8_t frame;
  uint8_t background;
};

Painted paintWithConfig(test::TestPc& pc) {
  Console console(pc.services());
  Frame frame(pc.services(), console);
  frame.saveScreen();
  frame.readColourConfig();
  frame.keepCursorShape();
  frame.paintBackground();
  return {pc.machine().borderColour, pc.attribute(0, 0), pc.attribute(5, 5)};
}

TEST(Frame, ColourConfigurationFileCases) {
  struct Case {
    const char* name;
    std::string file;  // empty: no file
    Painted expected;
  };
  std::string thirty = std::string("\x01\r\n\x1F\r\n\x13\r\n", 9) + std::string(21, 'z');
  const Case cases[] = {
      {"no file: cyan border, yellow on brown, white on magenta frame", "", {3, 0x5F, 0x6E}},
      {"30 bytes: blue border, white on blue frame, cyan on blue screen", thirty, {1, 0x1F, 0x13}},
      {"2 bytes: border from byte 0, attributes 0", std::string("\x04\r", 2), {4, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    test::TestPc pc;
    if (!c.file.empty()) pc.driveC().write("ZELUTCFG.FIL", c.file);
    Painted painted = paintWithConfig(pc);
    EXPECT_EQ(painted.border, c.expected.border) << c.name;
    EXPECT_EQ(painted.frame, c.expected.frame) << c.name;
    EXPECT_EQ(painted.background, c.expected.background) << c.name;
    EXPECT_EQ(pc.machine().modeControl, 0x09) << c.name << ": blinking off";
  }
}

TEST(Frame, ScreenFrameAlongTheEdges) {
  test::TestPc pc;
  paintWithConfig(pc);
  EXPECT_EQ(
      pc.row(0), "┌" + [] {
        std::string s;
        for (int i = 0; i < 78; ++i) s += "─";
        return s;
      }() + "┐");
  EXPECT_EQ(pc.row(12).substr(0, 3), "│");
  EXPECT_EQ(pc.character(12, 79), 0xB3);
  EXPECT_EQ(pc.character(24, 0), 0xC0);
  EXPECT_EQ(pc.character(24, 79), 0xD9);
  EXPECT_EQ(pc.character(24, 40), 0xC4);
  EXPECT_EQ(pc.machine().cursorRow, 0);
  EXPECT_EQ(pc.machine().cursorColumn, 0);
}

TEST(Frame, RunsWrapToTheNextRowOrColumn) {
  test::TestPc pc;
  CellRun across{3, 10, 0x1F, 'h', 80};
  horizontalRun(pc.services().bios(), across);
  EXPECT_EQ(across.row, 4);
  EXPECT_EQ(across.column, 10);
  EXPECT_EQ(pc.character(4, 9), 'h');
  EXPECT_NE(pc.character(4, 10), 'h');
  EXPECT_EQ(pc.machine().cursorRow, 4) << "the cursor stays on the run's last cell";
  EXPECT_EQ(pc.machine().cursorColumn, 9);
  CellRun pastTheEnd{24, 75, 0x4F, 'e', 10};
  horizontalRun(pc.services().bios(), pastTheEnd);
  EXPECT_EQ(pc.character(24, 79), 'e');
  EXPECT_EQ(pc.character(0, 0), ' ') << "nothing wraps to the top";
  EXPECT_EQ(pastTheEnd.row, 25);
  EXPECT_EQ(pastTheEnd.column, 5);
  CellRun down{5, 20, 0x2E, 'v', 25};
  verticalRun(pc.services().bios(), down);
  EXPECT_EQ(down.row, 5);
  EXPECT_EQ(down.column, 21);
  EXPECT_EQ(pc.character(4, 21), 'v');
  EXPECT_EQ(pc.attribute(4, 21), 0x2E);
  EXPECT_NE(pc.character(5, 21), 'v');
}

TEST(Frame, ExitGivesTheCallerItsScreenBack) {
  test::TestPc pc;
  MachineState& m = pc.machine();
  for (int cell = 0; cell < 2000; ++cell) {
    m.textMemory[cell * 2] = static_cast<uint8_t>('A' + cell % 26);
    m.textMemory[cell * 2 + 1] = static_cast<uint8_t>(cell % 251);
  }
  uint8_t before[4000];
  std::memcpy(before, m.textMemory, sizeof(before));
  m.cursorRow = 17;
  m.cursorColumn = 42;
  m.borderColour = 5;
  m.modeControl = 0x29;
  m.videoMode = 3;

  Console console(pc.services());
  Frame frame(pc.services(), console);
  frame.saveScreen();
  frame.readColourConfig();
  frame.keepCursorShape();
  frame.paintBackground();
  console.hideCursor();
  EXPECT_THROW(frame.exitProgram(), ProgramExit);

  EXPECT_EQ(std::memcmp(before, m.textMemory, sizeof(before)), 0);
  EXPECT_EQ(m.cursorRow, 17);
  EXPECT_EQ(m.cursorColumn, 42);
  EXPECT_EQ(m.borderColour, 5);
  EXPECT_EQ(m.videoMode, 3);
  EXPECT_EQ(m.modeControl & 0x20, 0x20) << "blinking on again";
  EXPECT_EQ(m.cursorStart & 0x20, 0) << "cursor visible";
}

// Each way a banner is laid out, with where its box stands written out:
// the rows and columns of its corners, the title's first column and the
// cursor after the bottom line end.
TEST(Banner, EachLayoutStandsWhereItsRowSays) {
  struct Case {
    BannerVariant variant;
    int top, left, right;  // the corners' row and columns
    int titleColumn;
    bool dashed;
    int cursorRowAfter;
  };
  const Case cases[] = {
      {{"\r\n\n", 0, false, 40, 8, "Execute ZEL Utilities", "\r\n"}, 2, 3, 44, 12, false, 9},
      {{"\r\n\n", 0, false, 40, 2, "Format + Copy 5 1/4 \" 360 kb Diskette", "\r\n\n"}, 2, 3, 44, 6, false, 10},
      {{"\r\n", 0, false, 40, 8, "Display Disk Base Table", "\r\n"}, 1, 3, 44, 12, false, 8},
      {{"\r\n\n", 0, false, 40, 8, "Quick Directory List", "\r\n\n", true}, 2, 3, 44, 12, true, 10},
      {{"\r\n\n", 0, false, 41, 11, "Backup Hard Disk", "\r\n"}, 2, 3, 45, 15, false, 9},
      {{"\r\n\n", 0, true, 41, 9, "Backup Large File(s)", "\r\n"}, 2, 4, 46, 14, false, 9},
      {{"\r\n\n", 0, true, 40, 6, "Display BIOS Parameter Block", "\r\n\n"}, 2, 4, 45, 11, false, 10},
      {{"", 2, false, 40, 8, "List / Print Any File", "\r\n\n"}, 2, 3, 44, 12, false, 10},
      {{"", 5, false, 40, 4, "Erase All Files on Drive A or B", "\r\n\n"}, 5, 3, 44, 8, false, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.variant.title));
    test::TestPc pc;
    ASSERT_TRUE(startTestClock(pc.machine(), "1999-12-31 23:59:07"));
    Console console(pc.services());
    Frame frame(pc.services(), console);
    Banner banner(c.variant);
    frame.paintBackground();
    frame.stampBanner(banner);
    frame.showBanner(banner);

    EXPECT_EQ(pc.character(c.top, c.left), 0xDA);
    EXPECT_EQ(pc.character(c.top, c.right), 0xBF);
    EXPECT_EQ(pc.character(c.top + 6, c.left), 0xC0);
    EXPECT_EQ(pc.character(c.top + 6, c.right), 0xD9);
    for (int row : {c.top + 2, c.top + 4}) {
      EXPECT_EQ(pc.character(row, c.left), c.dashed ? 0xB3 : 0xC3) << row;
      EXPECT_EQ(pc.character(row, c.left + 1), c.dashed ? '-' : 0xC4) << row;
      EXPECT_EQ(pc.character(row, c.right), c.dashed ? 0xB3 : 0xB4) << row;
    }
    EXPECT_EQ(pc.character(c.top + 1, c.titleColumn - 1), ' ');
    EXPECT_EQ(pc.character(c.top + 1, c.titleColumn), static_cast<uint8_t>(c.variant.title[0]));
    EXPECT_NE(pc.row(c.top + 1).find(std::string(c.variant.title)), std::string::npos);
    EXPECT_NE(pc.row(c.top + 3).find("ZEL Utilities for Linux"), std::string::npos);
    EXPECT_NE(pc.row(c.top + 5).find("date = 12/31/99     time = 23:59:07"), std::string::npos);
    EXPECT_EQ(pc.character(c.top + 5, 7), 'd') << "stamp from the line's fifth character";
    EXPECT_EQ(pc.machine().cursorRow, c.cursorRowAfter);
    EXPECT_EQ(pc.machine().cursorColumn, 0);
  }
}

}  // namespace
}  // namespace zel
