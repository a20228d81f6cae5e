#pragma once
// The colour escape sequences a console driver interprets: ESC "[" then
// parameters separated by ";" and a final letter. "m" (select graphic
// rendition) sets the attribute of the characters written after it; other
// complete sequences are taken without effect. Bytes that begin no
// sequence are shown as usual.
#include <cstdint>
#include <optional>

#include "runtime/platform/internals.h"

namespace zel {

class ColourCodes {
 public:
  // True when `character` belongs to a sequence (and is not to be shown).
  // A sequence broken off by an unexpected byte is dropped; that byte is
  // then taken as if no sequence had begun.
  bool take(uint8_t character);
  // The attribute set by the last "m" sequence; none before the first.
  std::optional<uint8_t> attribute() const { return attribute_; }

 private:
  enum class State : uint8_t { Text, Escape, Parameters };
  void applyRendition();
  void applyParameter(int value);

  State state_ = State::Text;
  static constexpr int kMaxParameters = 16;
  int parameters_[kMaxParameters] = {};
  int parameterCount_ = 0;
  std::optional<uint8_t> attribute_;
};

}  // namespace zel
