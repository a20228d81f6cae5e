#include "runtime/platform/bios/bios.h"

#include <algorithm>
#include <cstring>

#include "runtime/platform/pc.h"

namespace zel {
namespace {

constexpr uint8_t kBlankAttribute = 0x07;
constexpr uint8_t kModeControlText80 = 0x29;  // 80x25 text, video on, blinking on
constexpr uint8_t kBell = 0x07, kBackspace = 0x08, kLineFeed = 0x0A, kCarriageReturn = 0x0D;

// The four controls as bits of one word: a test of a character is a shift.
constexpr uint32_t kTtyControls = 1u << kBell | 1u << kBackspace | 1u << kLineFeed | 1u << kCarriageReturn;

bool isTtyControl(uint8_t character) { return character < 32 && ((kTtyControls >> character) & 1) != 0; }

// How many of the `size` characters at `text` come before the first control.
// Eight at a time while none of the eight is below 0Eh (no control can be
// among them: all four are below it), then one at a time.
size_t controlFreeLength(const uint8_t* text, size_t size) {
  constexpr uint64_t kOnes = 0x0101010101010101, kHighBits = 0x8080808080808080;
  size_t length = 0;
  for (; length + 8 <= size; length += 8) {
    uint64_t word = 0;
    std::memcpy(&word, text + length, 8);
    if (((word - kOnes * 0x0E) & ~word & kHighBits) != 0) break;
  }
  while (length < size && !isTtyControl(text[length])) ++length;
  return length;
}

}  // namespace

Bios::Bios(Pc& pc) : pc_(pc) {}

MachineState& Bios::machine() { return pc_.machine(); }
const MachineState& Bios::machine() const { return pc_.machine(); }

uint8_t* Bios::cell(int row, int column) { return &machine().textMemory[(row * kScreenColumns + column) * 2]; }

void Bios::setVideoMode(uint8_t mode) {
  MachineState& m = machine();
  m.videoMode = mode & 0x7F;
  if ((mode & 0x80) == 0) {
    for (int index = 0; index < kScreenRows * kScreenColumns; ++index) {
      m.textMemory[index * 2] = ' ';
      m.textMemory[index * 2 + 1] = kBlankAttribute;
    }
  }
  m.cursorRow = 0;
  m.cursorColumn = 0;
  bool monochrome = m.videoMode == 7;
  m.cursorStart = monochrome ? 0x0B : 0x06;
  m.cursorEnd = monochrome ? 0x0C : 0x07;
  m.modeControl = kModeControlText80;
  m.borderColour = 0;
}

void Bios::setCursorShape(uint8_t startLine, uint8_t endLine) {
  machine().cursorStart = startLine;
  machine().cursorEnd = endLine;
}

void Bios::setCursorPosition(uint8_t page, uint8_t row, uint8_t column) {
  if (page != 0) return;
  machine().cursorRow = row;
  machine().cursorColumn = column;
}

CursorInfo Bios::readCursor(uint8_t) const {
  const MachineState& m = machine();
  return {m.cursorRow, m.cursorColumn, m.cursorStart, m.cursorEnd};
}

CharAttr Bios::readCharAttr(uint8_t) const {
  const MachineState& m = machine();
  if (m.cursorRow >= kScreenRows || m.cursorColumn >= kScreenColumns) return {' ', kBlankAttribute};
  const uint8_t* at = &m.textMemory[(m.cursorRow * kScreenColumns + m.cursorColumn) * 2];
  return {at[0], at[1]};
}

void Bios::writeCharAttr(uint8_t character, uint8_t attribute, uint8_t page, uint16_t count) {
  const MachineState& m = machine();
  if (page != 0 || m.cursorRow >= kScreenRows || m.cursorColumn >= kScreenColumns) return;
  int first = m.cursorRow * kScreenColumns + m.cursorColumn;
  int last = std::min(first + int{count}, kScreenRows * kScreenColumns);
  uint8_t* text = machine().textMemory;
  // Four cells a store (a whole screen is 2000), the rest one by one.
  const uint8_t four[8] = {character, attribute, character, attribute, character, attribute, character, attribute};
  int index = first;
  for (; index + 4 <= last; index += 4) std::memcpy(text + index * 2, four, sizeof four);
  for (; index < last; ++index) {
    text[index * 2] = character;
    text[index * 2 + 1] = attribute;
  }
}

void Bios::setBackgroundColour(uint8_t colour) { machine().borderColour = colour & 0x0F; }

uint8_t Bios::videoMode() const { return machine().videoMode; }

uint8_t Bios::readOverscan() const { return machine().borderColour; }

void Bios::setOverscan(uint8_t colour) { machine().borderColour = colour & 0x0F; }

uint16_t Bios::equipmentList() const { return machine().equipmentList; }

void Bios::writePort(uint16_t port, uint8_t value) {
  if (port == kModeControlPort) machine().modeControl = value;
}

void Bios::ringBell() { ++machine().bellCount; }

void Bios::scrollUp(uint8_t attribute) {
  uint8_t* text = machine().textMemory;
  constexpr int kRowBytes = kScreenColumns * 2;
  std::memmove(text, text + kRowBytes, kRowBytes * (kScreenRows - 1));
  uint8_t* bottom = text + kRowBytes * (kScreenRows - 1);
  for (int column = 0; column < kScreenColumns; ++column) {
    bottom[column * 2] = ' ';
    bottom[column * 2 + 1] = attribute;
  }
}

// Moves the cursor down a row; on the bottom row the screen scrolls and the
// new row takes the attribute of the cell under the cursor, as the BIOS does.
void Bios::lineFeed() {
  MachineState& m = machine();
  if (m.cursorRow + 1 < kScreenRows) {
    ++m.cursorRow;
    return;
  }
  m.cursorRow = kScreenRows - 1;
  scrollUp(readCharAttr(0).attribute);
}

void Bios::advanceCursor() {
  MachineState& m = machine();
  if (++m.cursorColumn < kScreenColumns) return;
  m.cursorColumn = 0;
  lineFeed();
}

// The teletype control characters; true when `character` was one.
bool Bios::ttyControl(uint8_t character) {
  MachineState& m = machine();
  switch (character) {
    case kBell:
      ringBell();
      return true;
    case kBackspace:
      if (m.cursorColumn > 0) --m.cursorColumn;
      return true;
    case kLineFeed:
      lineFeed();
      return true;
    case kCarriageReturn:
      m.cursorColumn = 0;
      return true;
    default:
      return false;
  }
}

void Bios::writeTeletype(uint8_t character) { writeTeletype(std::span<const uint8_t>(&character, 1)); }

// The control characters are all below 20h. Characters that are none go
// onto the cursor's row a run at a time, up to the row's end.
void Bios::writeTeletype(std::span<const uint8_t> characters) {
  MachineState& m = machine();
  for (size_t at = 0; at < characters.size();) {
    if (isTtyControl(characters[at])) {
      ttyControl(characters[at++]);
      continue;
    }
    if (m.cursorRow >= kScreenRows || m.cursorColumn >= kScreenColumns) {
      ++at;
      continue;
    }
    // The run's length first, then its characters into every other byte.
    const uint8_t* next = characters.data() + at;
    uint8_t* to = cell(m.cursorRow, m.cursorColumn);
    size_t room = std::min(characters.size() - at, size_t(kScreenColumns - m.cursorColumn));
    size_t length = controlFreeLength(next, room);
    for (size_t index = 0; index < length; ++index) to[index * 2] = next[index];
    at += length;
    m.cursorColumn = static_cast<uint8_t>(m.cursorColumn + length - 1);
    advanceCursor();
  }
}

void Bios::writeString(uint8_t mode, uint8_t page, uint8_t attribute, uint8_t row, uint8_t column,
                       std::string_view text) {
  if (page != 0) return;
  CursorInfo saved = readCursor(0);
  setCursorPosition(0, row, column);
  for (char byte : text) {
    auto character = static_cast<uint8_t>(byte);
    if (ttyControl(character)) continue;
    MachineState& m = machine();
    if (m.cursorRow >= kScreenRows || m.cursorColumn >= kScreenColumns) break;
    uint8_t* at = cell(m.cursorRow, m.cursorColumn);
    at[0] = character;
    at[1] = attribute;
    advanceCursor();
  }
  // Modes 0 and 2 leave the cursor where it was.
  if ((mode & 1) == 0) setCursorPosition(0, saved.row, saved.column);
}

KeyPair Bios::readKey() { return pc_.nextKey("INT 16h 00h"); }

uint8_t Bios::printerStatus(uint8_t printer) const { return pc_.printer().status(printer); }

}  // namespace zel
