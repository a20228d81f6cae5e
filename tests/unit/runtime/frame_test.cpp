#include "runtime/frame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/platform/clock.h"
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

// Where each program's banner stands on the screen, written out by hand
// from its layout: the top row (after "\r\n\n", "\r\n" or a cursor move),
// the left edge (column 4 where each line begins with a blank), the inner
// width, the blanks before the title, and the cursor's row after the bottom
// line's end ("\r\n" or "\r\n\n").
struct BannerPlace {
  const char* program;
  int top;
  int left;
  int width;
  int lead;
  const char* title;
  int cursorRowAfter;
  bool dashedSeparators = false;
};

constexpr BannerPlace kBannerPlaces[] = {
    {"utilmenu", 2, 3, 40, 8, "Execute ZEL Utilities", 9},
    {"fmtddhd", 2, 3, 40, 3, "Format DD or HD 5 1/4 \" Diskette", 9},
    {"fmt360", 2, 3, 40, 5, "Format 5 1/4 \" 360 KB Diskette", 9},
    {"autofmt", 2, 3, 40, 2, "Auto Format 5 1/4 \" 360 KB Diskettes", 9},
    {"fmtcopy", 2, 3, 40, 2, "Format + Copy 5 1/4 \" 360 kb Diskette", 10},
    {"dskcopy", 2, 3, 40, 4, "Copy 5 1/4 \" 360 kb Diskette(s)", 10},
    {"dskcomp", 2, 3, 40, 2, "Compare Two 5 1/4 \" 360 kb Diskettes", 10},
    {"showbpb", 2, 4, 40, 6, "Display BIOS Parameter Block", 10},
    {"showdbt", 1, 3, 40, 8, "Display Disk Base Table", 8},
    {"qdir", 2, 3, 40, 8, "Quick Directory List", 10, true},
    {"bkhdisk", 2, 3, 41, 11, "Backup Hard Disk", 9},
    {"bkdir", 2, 3, 41, 11, "Backup Directory", 9},
    {"bklarge", 2, 4, 41, 9, "Backup Large File(s)", 9},
    {"rslarge", 2, 4, 41, 10, "Restore Large File", 9},
    {"filecm", 2, 4, 41, 11, "File Copy / Move", 9},
    {"txtconv", 2, 4, 41, 7, "Copy and Convert Text File", 9},
    {"lptext", 2, 4, 40, 7, "List / Print Text File", 9},
    {"lpany", 2, 3, 40, 8, "List / Print Any File", 10},
    {"recedit", 2, 4, 40, 9, "File Record Edit", 10},
    {"vollabel", 5, 3, 40, 6, "Volume Label Create/Change", 13},
    {"keyval", 1, 3, 40, 11, "Display Key Value", 8},
    {"eraseall", 5, 3, 40, 4, "Erase All Files on Drive A or B", 13},
};

// Every program's banner: the corners, the separators, the title's cells
// with the blanks around it, the stamp, and where the cursor is left.
TEST(Banner, EveryVariantIsLaidOutAsItsRowSays) {
  EXPECT_EQ(bannerVariants().size(), std::size(kBannerPlaces)) << "a banner without its place here";
  for (const BannerPlace& place : kBannerPlaces) {
    SCOPED_TRACE(place.program);
    test::TestPc pc;
    ASSERT_TRUE(startTestClock(pc.machine(), "1999-12-31 23:59:07"));
    Console console(pc.services());
    Frame frame(pc.services(), console);
    Banner banner(bannerVariant(place.program));
    frame.paintBackground();
    frame.stampBanner(banner);
    frame.showBanner(banner);

    int top = place.top, left = place.left, right = place.left + place.width + 1;
    EXPECT_EQ(pc.character(top, left), 0xDA);
    EXPECT_EQ(pc.character(top, right), 0xBF);
    EXPECT_EQ(pc.character(top, right + 1), ' ');
    EXPECT_EQ(pc.character(top + 6, left), 0xC0);
    EXPECT_EQ(pc.character(top + 6, right), 0xD9);
    for (int line = 1; line <= 5; line += 2) {
      EXPECT_EQ(pc.character(top + line, left), 0xB3);
      EXPECT_EQ(pc.character(top + line, right), 0xB3);
    }
    for (int line : {2, 4}) {
      EXPECT_EQ(pc.character(top + line, left), place.dashedSeparators ? 0xB3 : 0xC3);
      EXPECT_EQ(pc.character(top + line, left + 1), place.dashedSeparators ? '-' : 0xC4);
      EXPECT_EQ(pc.character(top + line, right), place.dashedSeparators ? 0xB3 : 0xB4);
    }
    std::string title = place.title;
    for (int column = left + 1; column < right; ++column) {
      int at = column - (left + 1) - place.lead;
      char expected = at >= 0 && at < static_cast<int>(title.size()) ? title[static_cast<size_t>(at)] : ' ';
      EXPECT_EQ(pc.character(top + 1, column), static_cast<uint8_t>(expected)) << "column " << column;
    }
    EXPECT_NE(pc.row(top + 5).find("date = 12/31/99     time = 23:59:07"), std::string::npos);
    EXPECT_EQ(pc.character(top + 5, 7), 'd') << "stamp from the line's fifth character, column 3 its first";
    EXPECT_EQ(pc.machine().cursorRow, place.cursorRowAfter);
    EXPECT_EQ(pc.machine().cursorColumn, 0);
  }
}

}  // namespace
}  // namespace zel
