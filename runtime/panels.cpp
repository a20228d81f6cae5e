#include "runtime/panels.h"

#include "runtime/frame.h"
#include "runtime/services.h"

namespace zel {
namespace {

constexpr uint8_t kPanelBorder = 1;  // blue
constexpr uint8_t kPanelScreen = 0x1E;
constexpr uint8_t kStopCharacter = 0xFF;

uint16_t span(uint8_t from, uint8_t to) { return static_cast<uint16_t>(to - from + 1); }

void cell(BiosServices& bios, uint8_t row, uint8_t column, uint8_t character, uint8_t attribute) {
  CellRun run{row, column, attribute, character, 1};
  horizontalRun(bios, run);
}

}  // namespace

void drawBox(BiosServices& bios, const Box& box) {
  using namespace boxchar;
  CellRun top{box.top, box.left, box.attribute, kHorizontal, span(box.left, box.right)};
  horizontalRun(bios, top);
  CellRun bottom{box.bottom, box.left, box.attribute, kHorizontal, span(box.left, box.right)};
  horizontalRun(bios, bottom);
  CellRun left{box.top, box.left, box.attribute, kVertical, span(box.top, box.bottom)};
  verticalRun(bios, left);
  CellRun right{box.top, box.right, box.attribute, kVertical, span(box.top, box.bottom)};
  verticalRun(bios, right);
  cell(bios, box.top, box.left, kTopLeft, box.attribute);
  cell(bios, box.top, box.right, kTopRight, box.attribute);
  cell(bios, box.bottom, box.left, kBottomLeft, box.attribute);
  cell(bios, box.bottom, box.right, kBottomRight, box.attribute);
  bios.setCursorPosition(0, box.top, box.left);
}

void paintPanelScreen(BiosServices& bios, const Box& box) {
  bios.setCursorPosition(0, 0, 0);
  bios.writePort(kModeControlPort, kBlinkOff);
  bios.setBackgroundColour(kPanelBorder);
  bios.writeCharAttr(' ', kPanelScreen, 0, kScreenRows * kScreenColumns);
  drawBox(bios, box);
}

void paintFramedPanel(Frame& frame, BiosServices& bios, const Box& box) {
  frame.paintBackground();
  drawBox(bios, box);
}

void paintPanel(Frame& frame, BiosServices& bios, const Panel& panel) {
  if (panel.kind == PanelKind::Plain)
    paintPanelScreen(bios, panel.box);
  else
    paintFramedPanel(frame, bios, panel.box);
}

void recolourRun(BiosServices& bios, uint8_t row, uint8_t column, uint16_t count, uint8_t attribute) {
  for (uint16_t done = 0; done < count; ++done) {
    bios.setCursorPosition(0, row, column);
    CharAttr here = bios.readCharAttr(0);
    bios.writeCharAttr(here.character, attribute, 0, 1);
    if (here.character == kStopCharacter) return;
    if (++column >= kScreenColumns) {
      column = 0;
      if (++row >= kScreenRows) return;  // the screen's last cell was the last
    }
  }
}

}  // namespace zel
