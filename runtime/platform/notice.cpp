#include "runtime/platform/notice.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <sstream>

#include "runtime/platform/pc.h"

namespace zel {
namespace {

constexpr int kLeft = 6, kWidth = 68, kTextWidth = kWidth - 4, kMostLines = 16;
constexpr uint8_t kPanel = 0x4F, kTitle = 0x4E;  // bright white, yellow on red
constexpr uint8_t kHiddenCursor = 0x20;

// Code page 437 box characters.
constexpr char kHorizontal = char(0xC4), kVertical = char(0xB3);
constexpr char kTopLeft = char(0xDA), kTopRight = char(0xBF), kBottomLeft = char(0xC0), kBottomRight = char(0xD9);

// `text` at the place, padded with blanks (or cut) to `width` cells.
void put(MachineState& machine, int row, int column, const std::string& text, uint8_t attribute, int width) {
  for (int index = 0; index < width && column + index < kScreenColumns; ++index) {
    uint8_t* cell = machine.textMemory + (row * kScreenColumns + column + index) * 2;
    cell[0] = index < int(text.size()) ? uint8_t(text[size_t(index)]) : ' ';
    cell[1] = attribute;
  }
}

void paintNotice(MachineState& machine, const std::string& title, const std::vector<std::string>& lines,
                 const std::string& keyLine) {
  int height = int(lines.size()) + 6;
  int top = std::max(0, (kScreenRows - height) / 2);
  std::string border(kWidth - 2, kHorizontal);
  put(machine, top, kLeft, kTopLeft + border + kTopRight, kPanel, kWidth);
  std::string heading = " " + title + " ";
  put(machine, top, kLeft + (kWidth - int(heading.size())) / 2, heading, kTitle, int(heading.size()));
  for (int row = top + 1; row < top + height - 1; ++row)
    put(machine, row, kLeft, kVertical + std::string(kWidth - 2, ' ') + kVertical, kPanel, kWidth);
  for (size_t line = 0; line < lines.size(); ++line)
    put(machine, top + 2 + int(line), kLeft + 2, lines[line], kPanel, kTextWidth);
  put(machine, top + height - 3, kLeft + 2, keyLine, kPanel, kTextWidth);
  put(machine, top + height - 1, kLeft, kBottomLeft + border + kBottomRight, kPanel, kWidth);
}

}  // namespace

std::vector<std::string> wrapWords(const std::string& words, size_t width) {
  std::vector<std::string> lines;
  std::istringstream paragraphs(words);
  for (std::string paragraph; std::getline(paragraphs, paragraph);) {
    std::istringstream stream(paragraph);
    std::string line;
    for (std::string word; stream >> word;) {
      if (!line.empty() && line.size() + 1 + word.size() > width) {
        lines.push_back(line);
        line.clear();
      }
      if (!line.empty()) line += ' ';
      line += word;
      while (line.size() > width) {
        lines.push_back(line.substr(0, width));
        line.erase(0, width);
      }
    }
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

void showNotice(MachineState& machine, Display& display, KeySource& keys, const std::string& title,
                const std::string& words) {
  static_cast<void>(askNotice(machine, display, keys, title, words, kNoticeKeyLine, ""));
}

char askNotice(MachineState& machine, Display& display, KeySource& keys, const std::string& title,
               const std::string& words, const std::string& keyLine, const std::string& letters) {
  std::vector<std::string> lines = wrapWords(words, kTextWidth);
  if (lines.size() > size_t{kMostLines}) lines.resize(kMostLines);
  std::array<uint8_t, kTextMemoryBytes> text;
  std::memcpy(text.data(), machine.textMemory, text.size());
  uint8_t row = machine.cursorRow, column = machine.cursorColumn, start = machine.cursorStart;
  machine.cursorStart = uint8_t(start | kHiddenCursor);
  paintNotice(machine, title, lines, keyLine);
  display.present(screenViewOf(machine));
  char chosen = 0;
  while (chosen == 0) {
    char typed = char(std::toupper(keys.nextKey("the PC's notice").character));
    if (letters.empty() || (typed != 0 && letters.find(typed) != std::string::npos)) chosen = typed;
  }
  std::memcpy(machine.textMemory, text.data(), text.size());
  machine.cursorRow = row;
  machine.cursorColumn = column;
  machine.cursorStart = start;
  display.present(screenViewOf(machine));
  return chosen;
}

}  // namespace zel
