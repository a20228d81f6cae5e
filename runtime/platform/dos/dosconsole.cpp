// DOS console services: character output, key input and line editing.
#include "runtime/platform/dos/dos.h"
#include "runtime/platform/pc.h"

namespace zel {
namespace {

constexpr uint8_t kBackspace = 0x08, kCarriageReturn = 0x0D, kBell = 0x07;
constexpr uint8_t kCtrlC = 0x03;

bool isShownAsCaret(uint8_t character) { return character < 0x20; }

}  // namespace

void Dos::displayOutput(uint8_t character) { consoleOutput(character); }

void Dos::fastOutput(uint8_t character) { consoleOutput(character); }

// Without colour sequences each character is the teletype's alone.
void Dos::fastOutput(std::span<const uint8_t> characters) {
  if (!pc_.machine().consoleColourSequences && !colourCodes_.attribute()) return pc_.bios().writeTeletype(characters);
  for (uint8_t character : characters) consoleOutput(character);
}

// With a colour driver, a character after a colour sequence is written in
// its attribute; the teletype then moves the cursor on.
void Dos::consoleOutput(uint8_t character) {
  if (pc_.machine().consoleColourSequences && colourCodes_.take(character)) return;
  std::optional<uint8_t> attribute = colourCodes_.attribute();
  bool moves = character == kBell || character == kBackspace || character == '\n' || character == kCarriageReturn;
  if (attribute && !moves) pc_.bios().writeCharAttr(character, *attribute, 0, 1);
  pc_.bios().writeTeletype(character);
}

uint8_t Dos::directInputNoEcho() {
  if (scanCodePending_) {
    scanCodePending_ = false;
    return pendingScanCode_;
  }
  KeyPair key = pc_.nextKey("DOS 07h");
  if (key.character == 0) {
    pendingScanCode_ = key.scanCode;
    scanCodePending_ = true;
  }
  return key.character;
}

// Control characters are echoed as a caret and a letter, as DOS echoes them.
void Dos::echoLineCharacter(uint8_t character) {
  if (isShownAsCaret(character)) {
    displayOutput('^');
    displayOutput(static_cast<uint8_t>(character + 0x40));
    return;
  }
  displayOutput(character);
}

void Dos::eraseLineCharacter(uint8_t character) {
  int width = isShownAsCaret(character) ? 2 : 1;
  for (int cell = 0; cell < width; ++cell) {
    displayOutput(kBackspace);
    displayOutput(' ');
    displayOutput(kBackspace);
  }
}

// Backspace removes the last character, Esc the whole line; a character
// that would leave no room for the CR rings the bell and is not taken;
// extended keys are not stored.
void Dos::bufferedInput(std::span<uint8_t> buffer) {
  if (buffer.size() < 3) return;
  const int maximum = std::min<size_t>(buffer[0], buffer.size() - 2);
  int count = 0;
  if (maximum == 0) return;
  for (;;) {
    KeyPair key = pc_.nextKey("DOS 0Ah");
    uint8_t character = key.character;
    if (character == kCarriageReturn) break;
    if (character == 0 || character == kCtrlC || character == '\n') continue;
    if (character == kBackspace) {
      if (count > 0) eraseLineCharacter(buffer[2 + --count]);
      continue;
    }
    if (character == kEsc) {
      while (count > 0) eraseLineCharacter(buffer[2 + --count]);
      continue;
    }
    if (count + 1 >= maximum) {
      displayOutput(kBell);
      continue;
    }
    buffer[2 + count++] = character;
    echoLineCharacter(character);
  }
  buffer[2 + count] = kCarriageReturn;
  buffer[1] = static_cast<uint8_t>(count);
  displayOutput(kCarriageReturn);
}

}  // namespace zel
