#pragma once
// Boxed panels: a box drawn on the screen, the two kinds of screen a panel
// is (plain, or framed in the configured colours), and the run that
// recolours text already written.
#include <cstdint>

#include "base/screenview.h"
#include "runtime/layer.h"

namespace zel {

class BiosServices;
class Frame;

// Rows and columns inclusive; the box's lines take one attribute.
struct Box {
  uint8_t top = 0;
  uint8_t left = 0;
  uint8_t bottom = 0;
  uint8_t right = 0;
  uint8_t attribute = 0;
  friend bool operator==(const Box&, const Box&) = default;
};

enum class PanelKind : uint8_t {
  Plain,   // the whole screen in 1Eh with a blue border (paintPanelScreen)
  Framed,  // the screen frame in the configured colours (paintFramedPanel)
};

// A panel a program shows, kept as a constant in the program's own file;
// one whose box leaves the screen or has its corners out of order does not
// build.
struct Panel {
  consteval Panel(PanelKind kind, Box box) : kind(kind), box(box) {
    if (box.top >= box.bottom || box.left >= box.right || box.bottom >= kScreenRows || box.right >= kScreenColumns)
      throw "a panel's box lies on the screen, its corners in order";
  }

  PanelKind kind;
  Box box;
};

// The box in single lines; its inside is not touched. Cursor at (top, left).
void drawBox(BiosServices& bios, const Box& box);

// A plain screen with the box: blinking off, a blue border, 2000 blanks in
// 1Eh, the box. Cursor at (top, left).
void paintPanelScreen(BiosServices& bios, const Box& box);

// The framed background of the program's colours (Frame::paintBackground),
// then the box. Cursor at (top, left).
void paintFramedPanel(Frame& frame, BiosServices& bios, const Box& box);

// The panel as its kind paints it.
void paintPanel(Frame& frame, BiosServices& bios, const Panel& panel);

// `count` cells from (row, column) get `attribute`, their characters kept,
// going right and on at column 0 of the next row after column 79; it stops
// after recolouring a cell that holds FFh, and at the end of the screen.
void recolourRun(BiosServices& bios, uint8_t row, uint8_t column, uint16_t count, uint8_t attribute);

}  // namespace zel
