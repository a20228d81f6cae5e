#include "runtime/console.h"

#include <algorithm>
#include <cstring>

#include "runtime/services.h"

namespace zel {
namespace {

constexpr uint8_t kHiddenCursorStart = 0x20;
constexpr uint8_t kFirstEchoed = 0x20, kLastEchoed = 0x7A;

}  // namespace

Console::Console(Services& pc) : pc_(pc) {}

void Console::writeText(const char* text) {
  size_t length = strnlen(text, kMaxTextBytes);
  pc_.dos().fastOutput(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text), length));
}

void Console::indentCursor() {
  CursorInfo cursor = pc_.bios().readCursor(0);
  pc_.bios().setCursorPosition(0, cursor.row, static_cast<uint8_t>(cursor.column + 3));
}

void Console::showMessageLine(const char* newline, const char* text) {
  writeText(newline);
  indentCursor();
  writeText(text);
}

void Console::showCursor() { pc_.bios().setCursorShape(cursorStart_, cursorEnd_); }

void Console::hideCursor() { pc_.bios().setCursorShape(kHiddenCursorStart, cursorEnd_); }

uint8_t Console::readReply() {
  reply_ = ' ';
  showCursor();
  reply_ = pc_.dos().directInputNoEcho();
  if (reply_ >= kFirstEchoed && reply_ <= kLastEchoed) pc_.dos().displayOutput(reply_);
  hideCursor();
  return reply_;
}

uint8_t Console::waitKey() {
  reply_ = pc_.dos().directInputNoEcho();
  return reply_;
}

void Console::readLine(LineBuffer& buffer, std::span<char> field, FieldFill fill) {
  showCursor();
  pc_.dos().bufferedInput(std::span<uint8_t>(&buffer.maximum, sizeof(LineBuffer)));
  hideCursor();
  std::fill(field.begin(), field.end(), fill == FieldFill::Zeros ? '\0' : ' ');
  size_t count = std::min<size_t>(buffer.count, field.size());
  std::memcpy(field.data(), buffer.text, count);
}

void Console::keepCursorShape(uint8_t startLine, uint8_t endLine) {
  cursorStart_ = startLine;
  cursorEnd_ = endLine;
}

}  // namespace zel
