#include "bench/keyvalscreen.h"

#include <fstream>
#include <string_view>

namespace zel::bench {
namespace {

class Painter {
 public:
  explicit Painter(TextMemory& text) : text_(text) {}

  void put(int row, int column, uint8_t character, uint8_t attribute) {
    text_[(row * kScreenColumns + column) * 2] = character;
    text_[(row * kScreenColumns + column) * 2 + 1] = attribute;
  }
  void write(int row, int column, std::string_view s, uint8_t attribute) {
    for (size_t i = 0; i < s.size(); ++i) put(row, column + int(i), uint8_t(s[i]), attribute);
  }
  // A single-line box with its corners at (top, left) and (bottom, right).
  void box(int top, int left, int bottom, int right, uint8_t attribute) {
    for (int row = top; row <= bottom; ++row)
      for (int column = left; column <= right; ++column) {
        bool edgeRow = row == top || row == bottom, edgeColumn = column == left || column == right;
        uint8_t ch = edgeRow && edgeColumn ? corner(row == top, column == left)
                     : edgeRow             ? 0xC4
                     : edgeColumn          ? 0xB3
                                           : ' ';
        put(row, column, ch, attribute);
      }
  }

 private:
  static uint8_t corner(bool top, bool left) { return top ? (left ? 0xDA : 0xBF) : (left ? 0xC0 : 0xD9); }
  TextMemory& text_;
};

TextMemory synthesized() {
  TextMemory text{};
  Painter p(text);
  p.box(0, 0, 24, 79, 0x5F);
  for (int row = 1; row < 24; ++row)
    for (int column = 1; column < 79; ++column) p.put(row, column, ' ', 0x6E);
  p.box(1, 3, 7, 76, 0x6E);
  p.write(3, 25, "ZEL Utilities  -  KEYVAL", 0x6E);
  p.write(5, 18, "Sets the value of a key in a configuration file", 0x6E);
  p.write(9, 3, "Type the name of the key, then its value, and press Enter.", 0x3F);
  p.write(10, 3, "Press Esc to leave the file unchanged and return to DOS.  ", 0x3F);
  p.box(12, 3, 18, 54, 0x1F);
  p.write(14, 5, "File:    C:\\CONFIG\\SETTINGS.INI                 ", 0x6E);
  p.write(16, 5, "Section: [Display]                              ", 0x6E);
  p.write(20, 3, "Key name . . . . . . . . . . ", 0x3F);
  p.write(22, 3, "New value  . . . . . . . . . ", 0x3F);
  return text;
}

}  // namespace

TextMemory keyvalScreen(const char* fixturePath) {
  TextMemory text{};
  std::ifstream in(fixturePath, std::ios::binary);
  if (in.read(reinterpret_cast<char*>(text.data()), text.size()) && in.gcount() == kTextMemoryBytes)
    return text;
  return synthesized();
}

}  // namespace zel::bench
