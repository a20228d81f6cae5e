#include "runtime/platform/dos/colourcodes.h"

#include "base/keypair.h"

namespace zel {
namespace {

constexpr uint8_t kPlainAttribute = 0x07;  // light grey on black
constexpr uint8_t kBright = 0x08, kBlink = 0x80;
// ANSI colour numbers (black, red, green, yellow, blue, magenta, cyan,
// white) as the PC's colour numbers, which swap red and blue.
constexpr uint8_t kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

bool ColourCodes::take(uint8_t character) {
  switch (state_) {
    case State::Text:
      if (character != kEsc) return false;
      state_ = State::Escape;
      return true;
    case State::Escape:
      if (character == '[') {
        state_ = State::Parameters;
        parameterCount_ = 1;
        parameters_[0] = 0;
        return true;
      }
      state_ = State::Text;
      return take(character);
    case State::Parameters:
      if (character >= '0' && character <= '9') {
        int& value = parameters_[parameterCount_ - 1];
        if (value < 1000) value = value * 10 + (character - '0');
        return true;
      }
      if (character == ';') {
        if (parameterCount_ < kMaxParameters) parameters_[parameterCount_++] = 0;
        return true;
      }
      state_ = State::Text;
      if (character >= 0x40 && character <= 0x7E) {
        if (character == 'm') applyRendition();
        return true;
      }
      return take(character);
  }
  return false;
}

void ColourCodes::applyRendition() {
  if (!attribute_) attribute_ = kPlainAttribute;
  for (int index = 0; index < parameterCount_; ++index) applyParameter(parameters_[index]);
}

void ColourCodes::applyParameter(int value) {
  uint8_t& attribute = *attribute_;
  if (value == 0) attribute = kPlainAttribute;
  if (value == 1) attribute |= kBright;
  if (value == 5) attribute |= kBlink;
  if (value == 7)
    attribute = static_cast<uint8_t>((attribute & 0x88) | ((attribute & 0x07) << 4) | ((attribute >> 4) & 0x07));
  if (value >= 30 && value <= 37) attribute = static_cast<uint8_t>((attribute & 0xF8) | kPcColour[value - 30]);
  if (value >= 40 && value <= 47) attribute = static_cast<uint8_t>((attribute & 0x8F) | (kPcColour[value - 40] << 4));
}

}  // namespace zel
