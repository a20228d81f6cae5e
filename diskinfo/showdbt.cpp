#include "diskinfo/showdbt.h"

#include <cstring>

namespace zel {
namespace {

constexpr BannerVariant kBanner{"\r\n", 0, false, 40, 8, "Display Disk Base Table", "\r\n"};

constexpr uint8_t kEnter = 0x0D;
constexpr int kValueAt = 60;  // the three-column value field
constexpr int kFillByteOffset = 8;

// The labels in table order; each line is the label, its value and CR LF.
constexpr const char* kLabels[kDiskBaseTableBytes] = {
    " * step rate/head unload time in milliseconds............ = ",
    " * head load time in milliseconds........................ = ",
    " * motor turn off delay in clock ticks................... = ",
    " * bytes per sector code................................. = ",
    " * sectors per track..................................... = ",
    " * inter sector gap length for read/write................ = ",
    " * data length ( if sector length not specified )........ = ",
    " * inter sector gap length for formatting................ = ",
    " * initial data value for newly formatted sectors ( hex ) = ",
    " * head settle time in milliseconds...................... = ",
    " * motor start up time in 1/8 second increments.......... = ",
};

struct BoxRun {
  uint8_t row, column;
  uint8_t character;
  uint16_t count;
  bool vertical;
};

constexpr BoxRun kBox[] = {
    {8, 1, 0xC4, 69, false}, {20, 1, 0xC4, 69, false}, {8, 1, 0xB3, 13, true},  {8, 69, 0xB3, 13, true},
    {8, 1, 0xDA, 1, false},  {8, 69, 0xBF, 1, false},  {20, 1, 0xC0, 1, false}, {20, 69, 0xD9, 1, false},
};

}  // namespace

Showdbt::Showdbt(Services& pc) : pc_(pc), console_(pc), frame_(pc, console_), banner_(kBanner) {
  for (int index = 0; index < kDiskBaseTableBytes; ++index) {
    std::memcpy(lines_[index].data(), kLabels[index], kValueAt);
    std::memcpy(lines_[index].data() + kValueAt, "   \r\n", 5);
  }
}

void Showdbt::run() {
  frame_.saveScreen();
  frame_.readColourConfig();
  frame_.keepCursorShape();
  do {
    onePass();
    console_.showMessageLine("\r\n\n", " * to re-display, press return, to exit, press esc :  ");
  } while (console_.readReply() == kEnter);
  frame_.exitProgram();
}

void Showdbt::onePass() {
  frame_.paintBackground();
  frame_.stampBanner(banner_);
  frame_.showBanner(banner_);
  std::span<const uint8_t> table = pc_.dos().diskParameterTable();
  std::copy_n(table.begin(), table_.size(), table_.begin());
  fillLines();
  drawBox();
  showLines();
}

void Showdbt::fillLines() {
  for (int index = 0; index < kDiskBaseTableBytes; ++index) {
    char* field = lines_[index].data() + kValueAt;
    if (index == kFillByteOffset) {
      std::array<char, 2> digits = hexByte(table_[index]);
      field[0] = ' ';
      field[1] = digits[0];
      field[2] = digits[1];
    } else {
      decimalLong(table_[index], field, 3);
    }
  }
}

// In the frame attribute: the configured one, else the default.
void Showdbt::drawBox() {
  uint8_t attribute = frame_.configMissing() ? kDefaultFrame : frame_.colourConfig().frameAttribute();
  for (const BoxRun& box : kBox) {
    CellRun run{box.row, box.column, attribute, box.character, box.count};
    if (box.vertical)
      verticalRun(pc_.bios(), run);
    else
      horizontalRun(pc_.bios(), run);
  }
}

void Showdbt::showLines() {
  pc_.bios().setCursorPosition(0, 8, 1);
  console_.writeText("\r\n");
  for (const auto& line : lines_) {
    console_.indentCursor();
    console_.writeText(line.data());
  }
}

}  // namespace zel
