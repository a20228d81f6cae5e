#include "tools/keyval.h"

#include <cstring>

namespace zel {
namespace {

constexpr BannerVariant kBanner{"\r\n", 0, false, 40, 11, "Display Key Value", "\r\n"};

constexpr uint8_t kPromptAttribute = 0x3F;
constexpr uint8_t kBoxAttribute = 0x1F;
constexpr uint8_t kEnter = 0x0D;

// Places in the result lines.
constexpr int kHexField1 = 42, kHexField2 = 46;
// These offsets count from the start of the literals in hexLine_ and decimalLine_, so a change to
// that wording must move them too. Decimal fields are three characters wide, hex fields two.
constexpr int kDecimalField1 = 41, kDecimalField2 = 45;

// The BIOS write-string texts cover their terminating NUL as one more cell.
void writeWithNul(BiosServices& bios, uint8_t row, const char* text) {
  bios.writeString(1, 0, kPromptAttribute, row, 3, std::string_view(text, std::strlen(text) + 1));
}

void putHex(char* place, uint8_t value) {
  std::array<char, 2> digits = hexByte(value);
  place[0] = digits[0];
  place[1] = digits[1];
}

}  // namespace

Keyval::Keyval(Services& pc) : pc_(pc), console_(pc), frame_(pc, console_), banner_(kBanner) {}

void Keyval::run() {
  frame_.saveScreen();
  frame_.readColourConfig();
  frame_.keepCursorShape();
  do {
    paintScreen();
    showKeyValue(pc_.bios().readKey());
    drawResultBox();
  } while (askContinue());
  frame_.exitProgram();
}

void Keyval::paintScreen() {
  frame_.paintBackground();
  frame_.stampBanner(banner_);
  frame_.showBanner(banner_);
  BiosServices& bios = pc_.bios();
  writeWithNul(bios, 9, " * to display the hex / ascii value of a key, press it * ");
  writeWithNul(bios, 10, " * for Extended ascii codes, the 1st byte is always 00 * ");
  console_.writeText("  ");
  // The lines keep their text between passes. Without this blanking, F1 (00, scan code 3B)
  // followed by a letter would still show 3B in the second field.
  std::memcpy(hexLine_ + kHexField1, "  ", 2);
  std::memcpy(hexLine_ + kHexField2, "  ", 2);
  std::memcpy(decimalLine_ + kDecimalField1, "   ", 3);
  std::memcpy(decimalLine_ + kDecimalField2, "   ", 3);
}

void Keyval::showKeyValue(KeyPair key) {
  // The BIOS gives character 0 for keys without an ASCII code, and the scan code then tells them
  // apart.
  bool extended = key.character == 0;
  putHex(hexLine_ + kHexField1, key.character);
  decimalWord(key.character, decimalLine_ + kDecimalField1, 3);
  if (extended) {
    putHex(hexLine_ + kHexField2, key.scanCode);
    decimalWord(key.scanCode, decimalLine_ + kDecimalField2, 3);
  }
  // Field 1 always shows at least two digits.
  if (decimalLine_[kDecimalField1 + 1] == ' ') decimalLine_[kDecimalField1 + 1] = '0';
}

void Keyval::drawResultBox() {
  BiosServices& bios = pc_.bios();
  // 52 cells from column 3 end at column 54, and 7 rows from row 12 end at row 18, so the four
  // runs meet at the corners.
  CellRun top{12, 3, kBoxAttribute, 0xC4, 52};
  horizontalRun(bios, top);
  CellRun bottom{18, 3, kBoxAttribute, 0xC4, 52};
  horizontalRun(bios, bottom);
  CellRun left{12, 3, kBoxAttribute, 0xB3, 7};
  verticalRun(bios, left);
  CellRun right{12, 54, kBoxAttribute, 0xB3, 7};
  verticalRun(bios, right);
  // Corners come after the edges because both kinds of run cover those four cells.
  for (auto [row, column, character] : {std::tuple{12, 3, 0xDA}, {12, 54, 0xBF}, {18, 3, 0xC0}, {18, 54, 0xD9}}) {
    CellRun corner{static_cast<uint8_t>(row), static_cast<uint8_t>(column), kBoxAttribute,
                   static_cast<uint8_t>(character), 1};
    horizontalRun(bios, corner);
  }
  bios.setCursorPosition(0, 14, 2);
  console_.indentCursor();
  console_.writeText(hexLine_);
  bios.setCursorPosition(0, 16, 2);
  console_.indentCursor();
  console_.writeText(decimalLine_);
}

bool Keyval::askContinue() {
  BiosServices& bios = pc_.bios();
  writeWithNul(bios, 20, " * to continue, press Enter, ");
  writeWithNul(bios, 22, " * to stop, press Esc : ");
  console_.writeText("  ");
  // Esc has no test of its own; it stops the loop because it is not Enter.
  return console_.readReply() == kEnter;
}

}  // namespace zel
