#pragma once
// Boxed panels: a box drawn on the screen, the two kinds of screen a panel
// is (plain, or framed in the configured colours), the table of the panels
// the programs show, and the run that recolours text already written.
#include <array>
#include <cstdint>
#include <string_view>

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

struct Panel {
  std::string_view program;
  PanelKind kind = PanelKind::Plain;
  Box box;
};

// Every panel of the suite, by program, in the order each program's panels
// are numbered (a program's first panel is panel 0).
inline constexpr std::array<Panel, 13> kPanels = {{
    {"bkhdisk", PanelKind::Plain, {1, 1, 20, 38, 0x6E}},
    {"bkhdisk", PanelKind::Plain, {1, 1, 20, 59, 0x6E}},
    {"bkhdisk", PanelKind::Framed, {1, 1, 20, 69, 0x4F}},
    {"bklarge", PanelKind::Plain, {1, 1, 16, 59, 0x1F}},
    {"rslarge", PanelKind::Plain, {1, 1, 16, 59, 0x1F}},
    {"txtconv", PanelKind::Plain, {1, 1, 16, 59, 0x1E}},
    {"bkdir", PanelKind::Framed, {2, 2, 18, 69, 0x1E}},
    {"bkdir", PanelKind::Framed, {2, 2, 16, 64, 0x1E}},
    {"bkdir", PanelKind::Framed, {2, 2, 10, 64, 0x1E}},
    // Down to row 16, as the other transfer programs' boxes: a failure in
    // the block loop (its message, the name line and the continue prompt,
    // from row 11) stays inside.
    {"filecm", PanelKind::Framed, {1, 1, 16, 59, 0x1E}},
    {"lpany", PanelKind::Framed, {1, 1, 14, 59, 0x1E}},
    {"qdir", PanelKind::Framed, {1, 1, 14, 59, 0x1E}},
    {"lptext", PanelKind::Framed, {1, 1, 14, 59, 0x1E}},
}};

// Panel `index` of `program`; throws std::out_of_range when it has none.
const Panel& panelOf(std::string_view program, int index = 0);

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
