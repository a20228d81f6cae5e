// Boxed panels on a headless PC: the box's cells, what a panel screen
// paints around it, and recolouring text in place.
#include "runtime/panels.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/frame.h"
#include "tests/support/testpc.h"

namespace zel {
namespace {

std::string repeated(const std::string& text, int count) {
  std::string all;
  for (int i = 0; i < count; ++i) all += text;
  return all;
}

// The screen filled with 'x' in attribute 07h, so that untouched cells show.
void fillScreen(test::TestPc& pc) {
  pc.services().bios().setCursorPosition(0, 0, 0);
  pc.services().bios().writeCharAttr('x', 0x07, 0, 2000);
}

TEST(Panels, ABoxDrawsItsFourLinesAndLeavesTheInsideAlone) {
  test::TestPc pc;
  fillScreen(pc);
  drawBox(pc.services().bios(), Box{1, 1, 14, 59, 0x1E});
  EXPECT_EQ(pc.row(0), std::string(80, 'x'));
  EXPECT_EQ(pc.row(1), "x┌" + repeated("─", 57) + "┐" + std::string(20, 'x'));
  for (int row = 2; row < 14; ++row)
    EXPECT_EQ(pc.row(row), "x│" + std::string(57, 'x') + "│" + std::string(20, 'x')) << row;
  EXPECT_EQ(pc.row(14), "x└" + repeated("─", 57) + "┘" + std::string(20, 'x'));
  EXPECT_EQ(pc.row(15), std::string(80, 'x'));
  for (auto [row, column] : {std::pair{1, 1}, {1, 59}, {14, 1}, {14, 59}, {7, 1}, {7, 59}, {1, 30}, {14, 30}})
    EXPECT_EQ(pc.attribute(row, column), 0x1E) << row << "," << column;
  EXPECT_EQ(pc.attribute(7, 30), 0x07) << "the inside keeps its attribute";
  EXPECT_EQ(pc.attribute(1, 0), 0x07);
  EXPECT_EQ(pc.attribute(1, 60), 0x07);
  EXPECT_EQ(pc.machine().cursorRow, 1);
  EXPECT_EQ(pc.machine().cursorColumn, 1);
}

TEST(Panels, APlainPanelIsYellowOnBlueWithABlueBorder) {
  test::TestPc pc;
  fillScreen(pc);
  paintPanelScreen(pc.services().bios(), Box{1, 1, 16, 59, 0x1F});
  EXPECT_EQ(pc.machine().borderColour, 1);
  EXPECT_EQ(pc.machine().modeControl, 0x09) << "blinking off";
  EXPECT_EQ(pc.row(0), std::string(80, ' '));
  EXPECT_EQ(pc.row(24), std::string(80, ' '));
  EXPECT_EQ(pc.attribute(0, 0), 0x1E);
  EXPECT_EQ(pc.attribute(24, 79), 0x1E);
  EXPECT_EQ(pc.row(16), " └" + repeated("─", 57) + "┘" + std::string(20, ' '));
  EXPECT_EQ(pc.attribute(16, 1), 0x1F) << "the box in its own attribute";
  EXPECT_EQ(pc.attribute(8, 30), 0x1E);
}

// Without "zelutcfg.fil" a framed panel has the default colours around it.
TEST(Panels, AFramedPanelSitsInTheProgramsFrame) {
  test::TestPc pc;
  Console console(pc.services());
  Frame frame(pc.services(), console);
  frame.readColourConfig();
  paintFramedPanel(frame, pc.services().bios(), Box{1, 1, 14, 59, 0x1E});
  EXPECT_EQ(pc.machine().borderColour, 3);
  EXPECT_EQ(pc.row(0), "┌" + repeated("─", 78) + "┐") << "the screen frame";
  EXPECT_EQ(pc.attribute(0, 0), 0x5F);
  EXPECT_EQ(pc.row(1), "│┌" + repeated("─", 57) + "┐" + std::string(19, ' ') + "│");
  EXPECT_EQ(pc.attribute(1, 1), 0x1E);
  EXPECT_EQ(pc.attribute(5, 70), 0x6E) << "the background outside the box";
  EXPECT_EQ(pc.machine().cursorRow, 1);
  EXPECT_EQ(pc.machine().cursorColumn, 1);
}

// One box as each kind of panel: the kind alone chooses the screen around it.
TEST(Panels, APanelIsPaintedAsItsKindSays) {
  struct Case {
    Panel panel;
    uint8_t border, corner;  // the border colour and the attribute of cell (0, 0)
    std::string topRow;
  };
  const Case cases[] = {
      {{PanelKind::Plain, {2, 2, 10, 64, 0x4F}}, 1, 0x1E, std::string(80, ' ')},
      {{PanelKind::Framed, {2, 2, 10, 64, 0x4F}}, 3, 0x5F, "┌" + repeated("─", 78) + "┐"},
  };
  for (const Case& c : cases) {
    test::TestPc pc;
    fillScreen(pc);
    Console console(pc.services());
    Frame frame(pc.services(), console);
    frame.readColourConfig();
    paintPanel(frame, pc.services().bios(), c.panel);
    EXPECT_EQ(pc.machine().borderColour, c.border);
    EXPECT_EQ(pc.attribute(0, 0), c.corner);
    EXPECT_EQ(pc.row(0), c.topRow);
    EXPECT_EQ(pc.character(2, 2), 0xDA);
    EXPECT_EQ(pc.character(10, 64), 0xD9);
    EXPECT_EQ(pc.attribute(2, 2), 0x4F) << "the box in its own attribute";
    EXPECT_EQ(pc.machine().cursorRow, 2);
    EXPECT_EQ(pc.machine().cursorColumn, 2);
  }
}

TEST(Panels, RecolouringKeepsTheCharactersWrapsAndStopsAfterFFh) {
  test::TestPc pc;
  fillScreen(pc);
  BiosServices& bios = pc.services().bios();
  recolourRun(bios, 3, 78, 4, 0x3F);
  for (auto [row, column] : {std::pair{3, 78}, {3, 79}, {4, 0}, {4, 1}})
    EXPECT_EQ(pc.attribute(row, column), 0x3F) << row << "," << column;
  EXPECT_EQ(pc.attribute(4, 2), 0x07);
  EXPECT_EQ(pc.row(4), std::string(80, 'x'));

  bios.setCursorPosition(0, 10, 5);
  bios.writeCharAttr(0xFF, 0x07, 0, 1);
  recolourRun(bios, 10, 3, 42, 0x3F);
  for (int column = 3; column <= 5; ++column) EXPECT_EQ(pc.attribute(10, column), 0x3F) << column;
  EXPECT_EQ(pc.character(10, 5), 0xFF);
  EXPECT_EQ(pc.attribute(10, 6), 0x07) << "stopped after the FFh cell";

  recolourRun(bios, 24, 78, 10, 0x3F);
  EXPECT_EQ(pc.attribute(24, 79), 0x3F);
  EXPECT_EQ(pc.attribute(0, 0), 0x07) << "the run ends with the screen";
}

}  // namespace
}  // namespace zel
